#!/usr/bin/env bash
# Cross-builds the libraries the Windows programs link statically and that
# Debian does not package for mingw-w64: libjpeg-turbo (static libjpeg, no
# SIMD, size-optimised) and minizip (from zlib's contrib/). Both come from
# Debian's source packages, for 32- and 64-bit Windows.
#
# Result, per target triple T:
#   $CORVANE_DEPS/T/include/{jpeglib.h,jconfig.h,jmorecfg.h,jerror.h}
#   $CORVANE_DEPS/T/include/minizip/{ioapi.h,unzip.h,zip.h}
#   $CORVANE_DEPS/T/lib/{libjpeg.a,libminizip.a}
# CORVANE_DEPS defaults to <repo>/.deps. zlib itself comes from the
# libz-mingw-w64-dev package (/usr/T/include, /usr/T/lib/libz.a).
#
# A stamp per triple records what the build depended on (this script, the
# toolchain file, the compiler, the mingw zlib); when it matches, the run does
# nothing. Downloaded source packages are kept in $CORVANE_DEPS/.work/downloads
# and reused. Runs as root without a terminal (CI).
set -Eeuo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readonly REPO
readonly SELF="$REPO/scripts/build-deps.sh"
readonly TRIPLES=(i686-w64-mingw32 x86_64-w64-mingw32)

readonly JPEG_PACKAGE=libjpeg-turbo
readonly JPEG_UPSTREAM=2.1.5
# zlib's source is asked for by exact version: the one the installed zlib1g
# was built from when the archive offers it, else each version the archive
# offers, newest first, until one downloads (a pocket may list a version whose
# files it cannot serve).
readonly ZLIB_PACKAGE=zlib
readonly ZLIB_BINARY=zlib1g

readonly JPEG_HEADERS=(jpeglib.h jconfig.h jmorecfg.h jerror.h)
readonly MINIZIP_SOURCES=(ioapi.c unzip.c zip.c)
readonly MINIZIP_HEADERS=(ioapi.h unzip.h zip.h)

# Flags from the caller's environment are meant for host builds, and the stamp
# does not record them: keep them out of the cross builds.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS

STEP="start"
trap 'echo "build-deps: error: unexpected failure during \"$STEP\" (line $LINENO)" >&2' ERR

# Prints an error naming the failed step and exits.
die() {
  echo "build-deps: error: $*" >&2
  exit 1
}

# Runs a command with its output in LOG; on failure names the step and shows the log's tail.
run() {
  local what=$1 log=$2
  shift 2
  STEP=$what
  echo "build-deps: $what"
  if ! "$@" >"$log" 2>&1; then
    echo "build-deps: error: $what failed; command: $*" >&2
    echo "build-deps: last lines of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

# Fails unless every tool the build calls is on PATH.
check_tools() {
  local tool missing=()
  for tool in cmake ninja apt-get dpkg-source dpkg-query sha256sum flock \
              "${TRIPLES[@]/%/-gcc}" "${TRIPLES[@]/%/-ar}" "${TRIPLES[@]/%/-objdump}"; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  ((${#missing[@]} == 0)) || die "missing tools: ${missing[*]} (run scripts/setup.sh as root first)"
  local triple
  for triple in "${TRIPLES[@]}"; do
    [[ -f /usr/$triple/include/zlib.h && -f /usr/$triple/lib/libz.a ]] \
      || die "mingw zlib for $triple not found in /usr/$triple (package libz-mingw-w64-dev)"
    [[ -f $REPO/cmake/toolchain-$triple.cmake ]] || die "missing $REPO/cmake/toolchain-$triple.cmake"
  done
}

# Prints everything the build of TRIPLE depends on; a change in any of it means a rebuild.
stamp_text() {
  local triple=$1
  echo "script $(sha256sum <"$SELF" | cut -d' ' -f1)"
  echo "toolchain $(sha256sum <"$REPO/cmake/toolchain-$triple.cmake" | cut -d' ' -f1)"
  local gcc
  gcc=$(readlink -f "$(command -v "$triple-gcc")")
  echo "compiler $gcc $("$gcc" -dumpfullversion) $(sha256sum <"$gcc" | cut -d' ' -f1)"
  echo "zlib-mingw $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"
}

# Lists the files that must exist under $DEPS/TRIPLE, relative to it.
expected_files() {
  local h
  for h in "${JPEG_HEADERS[@]}"; do echo "include/$h"; done
  for h in "${MINIZIP_HEADERS[@]}"; do echo "include/minizip/$h"; done
  echo lib/libjpeg.a
  echo lib/libminizip.a
}

# Succeeds when DIR holds every expected file.
has_all_files() {
  local dir=$1 f
  while read -r f; do
    [[ -f $dir/$f ]] || return 1
  done < <(expected_files)
}

# Succeeds when TRIPLE's output is complete and its stamp matches the current inputs.
up_to_date() {
  local triple=$1 out=$DEPS/$1
  [[ -f $out/.stamp ]] && has_all_files "$out" && [[ "$(cat "$out/.stamp")" == "$(stamp_text "$triple")" ]]
}

# Prints the cached zlib .dsc (newest version), if any.
cached_zlib_dsc() {
  compgen -G "$1/${ZLIB_PACKAGE}_*.dsc" | sort -V | tail -n 1 || true
}

# Prints the source versions of zlib to try, best first: the installed
# zlib1g's own when the archive offers it, then every offered one, newest first.
zlib_versions() {
  local installed offered
  installed=$(dpkg-query -W -f='${source:Version}' "$ZLIB_BINARY" 2>/dev/null || true)
  offered=$(apt-cache "${APT_OPTS[@]}" showsrc "$ZLIB_PACKAGE" 2>/dev/null \
              | sed -n 's/^Version: //p' | sort -u -r -V)
  [[ -n $offered ]] || die "the archive offers no source package $ZLIB_PACKAGE"
  if [[ -n $installed ]] && grep -qxF "$installed" <<<"$offered"; then echo "$installed"; fi
  grep -vxF "${installed:-none}" <<<"$offered" || true
}

# Prints the cached libjpeg-turbo .dsc of the wanted upstream version (newest Debian revision), if any.
cached_jpeg_dsc() {
  local dir=$1
  compgen -G "$dir/${JPEG_PACKAGE}_${JPEG_UPSTREAM}-*.dsc" | sort -V | tail -n 1 || true
}

# Writes a private apt configuration in DIR that reads only deb-src copies of the system's sources.
make_private_apt() {
  local dir=$1
  mkdir -p "$dir/sources.list.d" "$dir/lists/partial"
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      >"$dir/sources.list.d/debian-src.sources"
  elif grep -qE '^deb[[:space:]]' /etc/apt/sources.list 2>/dev/null; then
    sed -nE 's/^deb([[:space:]])/deb-src\1/p' /etc/apt/sources.list >"$dir/sources.list.d/debian-src.list"
  else
    die "no Debian archive configured in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list"
  fi
  # The system's update hooks (appstream, packagekit) are about the system's lists, not these.
  printf '%s\n' '#clear APT::Update::Pre-Invoke;' '#clear APT::Update::Post-Invoke;' \
    '#clear APT::Update::Post-Invoke-Success;' >"$dir/apt.conf"
  APT_OPTS=(-q -c "$dir/apt.conf"
    -o "Dir::Etc::SourceList=/dev/null"
    -o "Dir::Etc::SourceParts=$dir/sources.list.d"
    -o "Dir::State::Lists=$dir/lists"
    -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
    -o "APT::Sandbox::User=root")
}

# Makes sure both source packages are in the download cache, fetching them through a private apt configuration.
fetch_sources() {
  local dl=$WORK/downloads
  if [[ -n $(cached_zlib_dsc "$dl") && -n $(cached_jpeg_dsc "$dl") ]]; then
    echo "build-deps: using cached source packages in $dl"
    return
  fi
  local apt_dir=$TMP/apt fresh=$WORK/downloads.new
  make_private_apt "$apt_dir"
  run "update the private deb-src package lists" "$TMP/apt-update.log" \
    apt-get "${APT_OPTS[@]}" update
  rm -rf "$fresh"
  mkdir -p "$fresh"
  STEP="download source packages"
  echo "build-deps: download source package $JPEG_PACKAGE"
  if ! (cd "$fresh" && apt-get "${APT_OPTS[@]}" source --download-only "$JPEG_PACKAGE") \
      >"$TMP/apt-source.log" 2>&1 </dev/null; then
    tail -n 20 "$TMP/apt-source.log" >&2
    die "download of $JPEG_PACKAGE failed (log: $TMP/apt-source.log)"
  fi
  [[ -n $(cached_jpeg_dsc "$fresh") ]] \
    || die "the archive's $JPEG_PACKAGE is not upstream version $JPEG_UPSTREAM: $(cd "$fresh" && ls ${JPEG_PACKAGE}_*.dsc)"
  local version got=""
  while read -r version; do
    echo "build-deps: download source package $ZLIB_PACKAGE=$version"
    if (cd "$fresh" && apt-get "${APT_OPTS[@]}" source --download-only "$ZLIB_PACKAGE=$version") \
        >>"$TMP/apt-source.log" 2>&1 </dev/null; then
      got=$version
      break
    fi
    echo "build-deps: $ZLIB_PACKAGE=$version did not download; trying the next version"
    rm -f "$fresh/${ZLIB_PACKAGE}_"*
  done < <(zlib_versions)
  if [[ -z $got ]]; then
    tail -n 20 "$TMP/apt-source.log" >&2
    die "no version of source package $ZLIB_PACKAGE downloads (log: $TMP/apt-source.log)"
  fi
  [[ -n $(cached_zlib_dsc "$fresh") ]] || die "the download of $ZLIB_PACKAGE=$got gave no .dsc"
  rm -rf "$dl"
  mv "$fresh" "$dl"
}

# Unpacks both source packages (checksums checked, Debian's patches applied) into $TMP/src; fails quietly, logs in $TMP.
unpack_sources() {
  local dl=$WORK/downloads src=$TMP/src
  rm -rf "$src"
  mkdir -p "$src"
  STEP="unpack source packages"
  echo "build-deps: unpack $(basename "$(cached_jpeg_dsc "$dl")") and $(basename "$(cached_zlib_dsc "$dl")")"
  dpkg-source --no-copy -x "$(cached_jpeg_dsc "$dl")" "$src/jpeg" >"$TMP/unpack-jpeg.log" 2>&1 \
    && dpkg-source --no-copy -x "$(cached_zlib_dsc "$dl")" "$src/zlib" >"$TMP/unpack-zlib.log" 2>&1
}

# Gets the unpacked sources into $TMP/src; a damaged download cache is dropped and fetched once more.
prepare_sources() {
  fetch_sources
  unpack_sources && return
  echo "build-deps: cached source packages do not unpack (see $TMP/unpack-*.log); downloading them again"
  rm -rf "$WORK/downloads"
  fetch_sources
  if ! unpack_sources; then
    tail -n 20 "$TMP"/unpack-*.log >&2
    die "unpacking the source packages failed (logs: $TMP/unpack-*.log)"
  fi
}

# Code for the product: small, each function in its own section so that the
# linker drops what the installer never calls, and no unwind tables (nothing
# unwinds through C code: the product is built without exceptions); the
# C library's own printf and scanf instead of the large C99 ones of mingw.
readonly SIZE_CFLAGS="-Os -DNDEBUG -D__USE_MINGW_ANSI_STDIO=0 -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables -fno-unwind-tables"

# The decoder's optional parts the installer never uses, left out of libjpeg:
# it decodes its own pictures at their own size (no IDCT scaling), with the
# default accurate integer IDCT and smooth upsampling (so neither the other
# IDCTs nor merged upsampling) and to full colour (no colour quantisation).
# They are switched off in the unpacked jmorecfg.h; its public part and the
# library's behaviour for everything else stay as they were.
readonly JPEG_UNUSED=(IDCT_SCALING_SUPPORTED DCT_IFAST_SUPPORTED DCT_FLOAT_SUPPORTED
                      UPSAMPLE_MERGING_SUPPORTED QUANT_1PASS_SUPPORTED QUANT_2PASS_SUPPORTED)

# Switches the decoder's unused parts off in the unpacked libjpeg-turbo; fails when one is not found.
leave_out_unused_jpeg() {
  local config=$TMP/src/jpeg/jmorecfg.h feature
  STEP="leave the unused decoder parts out of libjpeg-turbo"
  for feature in "${JPEG_UNUSED[@]}"; do
    grep -q "^#define $feature\b" "$config" || die "$config: no '#define $feature' to switch off"
    sed -i "s/^#define $feature\b/#undef $feature/" "$config"
  done
}

# Builds static libjpeg for TRIPLE and copies its library and headers into STAGE.
build_jpeg() {
  local triple=$1 stage=$2
  local build=$TMP/jpeg-build-$triple prefix=$TMP/jpeg-prefix-$triple
  run "configure libjpeg-turbo for $triple" "$TMP/jpeg-configure-$triple.log" \
    cmake -S "$TMP/src/jpeg" -B "$build" -G Ninja -Wno-dev \
      "-DCMAKE_TOOLCHAIN_FILE=$REPO/cmake/toolchain-$triple.cmake" \
      -DCMAKE_BUILD_TYPE=MinSizeRel \
      "-DCMAKE_C_FLAGS_MINSIZEREL=$SIZE_CFLAGS" \
      "-DCMAKE_INSTALL_PREFIX=$prefix" \
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
      -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_ARITH_DEC=OFF -DWITH_ARITH_ENC=OFF
  run "build libjpeg-turbo for $triple" "$TMP/jpeg-build-$triple.log" \
    cmake --build "$build"
  run "install libjpeg-turbo for $triple" "$TMP/jpeg-install-$triple.log" \
    cmake --install "$build"
  STEP="collect libjpeg-turbo for $triple"
  local h
  for h in "${JPEG_HEADERS[@]}"; do
    cp "$prefix/include/$h" "$stage/include/$h"
  done
  cp "$prefix/lib/libjpeg.a" "$stage/lib/libjpeg.a"
}

# Compiles minizip's ioapi/unzip/zip for TRIPLE into STAGE/lib/libminizip.a and copies its headers.
build_minizip() {
  local triple=$1 stage=$2
  local dir=$TMP/src/zlib/contrib/minizip obj=$TMP/minizip-$triple f objects=()
  mkdir -p "$obj"
  for f in "${MINIZIP_SOURCES[@]}"; do
    run "compile minizip $f for $triple" "$obj/${f%.c}.log" \
      "$triple-gcc" $SIZE_CFLAGS -c "$dir/$f" -o "$obj/${f%.c}.o"
    objects+=("$obj/${f%.c}.o")
  done
  run "archive libminizip.a for $triple" "$obj/ar.log" \
    "$triple-ar" rcsD "$stage/lib/libminizip.a" "${objects[@]}"
  STEP="collect minizip headers for $triple"
  for f in "${MINIZIP_HEADERS[@]}"; do
    cp "$dir/$f" "$stage/include/minizip/$f"
  done
}

# Fails unless every object in the static library LIB was compiled for TRIPLE.
check_machine() {
  local triple=$1 lib=$2 want
  case $triple in
    i686-*) want=pe-i386 ;;
    x86_64-*) want=pe-x86-64 ;;
  esac
  local formats
  # objdump translates "file format" under a localized LANG (the Wine tests set zh_CN).
  formats=$(LC_ALL=C "$triple-objdump" -a "$lib" | sed -n 's/.*file format //p' | sort -u)
  [[ $formats == "$want" ]] || die "$lib holds objects of format '$formats', expected $want"
}

# Builds everything for TRIPLE in a staging folder, then swaps it into $DEPS/TRIPLE and writes the stamp.
build_triple() {
  local triple=$1
  local stage=$TMP/stage-$triple
  rm -rf "$stage"
  mkdir -p "$stage/include/minizip" "$stage/lib" "$stage/share/licenses/libjpeg-turbo" "$stage/share/licenses/minizip"
  build_jpeg "$triple" "$stage"
  build_minizip "$triple" "$stage"
  cp "$TMP/src/jpeg/debian/copyright" "$stage/share/licenses/libjpeg-turbo/copyright"
  cp "$TMP/src/zlib/debian/copyright" "$stage/share/licenses/minizip/copyright"
  STEP="check the output for $triple"
  has_all_files "$stage" || die "staged output for $triple is incomplete"
  check_machine "$triple" "$stage/lib/libjpeg.a"
  check_machine "$triple" "$stage/lib/libminizip.a"
  STEP="install the output for $triple"
  rm -rf "$DEPS/$triple.old"
  if [[ -e $DEPS/$triple ]]; then mv "$DEPS/$triple" "$DEPS/$triple.old"; fi
  mv "$stage" "$DEPS/$triple"
  rm -rf "$DEPS/$triple.old"
  stamp_text "$triple" >"$DEPS/$triple/.stamp"
  echo "build-deps: $triple done: libjpeg.a $(stat -c %s "$DEPS/$triple/lib/libjpeg.a") bytes," \
    "libminizip.a $(stat -c %s "$DEPS/$triple/lib/libminizip.a") bytes"
}

main() {
  check_tools
  STEP="prepare $CORVANE_DEPS_DIR"
  mkdir -p "$CORVANE_DEPS_DIR/.work"
  DEPS=$(cd "$CORVANE_DEPS_DIR" && pwd)
  WORK=$DEPS/.work
  TMP=$WORK/tmp

  # One build at a time per deps folder: a second run waits, then finds the work done.
  exec 9>"$WORK/lock"
  if ! flock -n 9; then
    echo "build-deps: waiting for another build-deps run on $DEPS"
    flock 9
  fi

  local triple todo=()
  for triple in "${TRIPLES[@]}"; do
    up_to_date "$triple" || todo+=("$triple")
  done
  if ((${#todo[@]} == 0)); then
    echo "build-deps: up to date in $DEPS"
    return
  fi

  # Leftovers of a failed run stay for inspection until the next run starts here.
  rm -rf "$TMP"
  mkdir -p "$TMP"
  prepare_sources
  leave_out_unused_jpeg
  for triple in "${todo[@]}"; do
    build_triple "$triple"
  done
  rm -rf "$TMP"
  echo "build-deps: done in $DEPS"
}

CORVANE_DEPS_DIR=${CORVANE_DEPS:-$REPO/.deps}
main "$@"
