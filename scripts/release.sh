#!/usr/bin/env bash
# Builds the release CorvaneSetup.exe (32-bit) from the payloads in PAYLOAD_DIR,
# in a fresh build folder, and writes out/release/:
#   CorvaneSetup.exe   the product, signed when a certificate is given (its
#                      embedded Uninstall.exe is signed first, then embedded)
#   SHA256SUMS         its SHA-256 (check with: sha256sum -c SHA256SUMS)
#   report.txt         commit, payload folder, signer or "NOT SIGNED", size,
#                      sections, and size and SHA-256 of each embedded payload
#
#   PAYLOAD_DIR=/path/to/payloads bash scripts/release.sh
#   PAYLOAD_DIR=... SIGN_PKCS12=cert.p12 SIGN_PASSWORD_FILE=pass.txt bash scripts/release.sh
#
# Optional: SIGN_TIMESTAMP_URL (an RFC 3161 time-stamp server; needs a network),
# SIGN_CA_FILE (certificates to trust besides the system's when verifying),
# RELEASE_OUT (instead of out/release), CORVANE_DEPS (as for scripts/setup.sh).
# Signing inputs are checked before the build. The release folder is replaced
# only once everything succeeded: a failed run leaves the previous one as it was.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readonly repo
readonly PAYLOAD_FILES=(zj.exe OdbcFb.dll zwj.zip FlexCell.ocx)

# Prints an error and exits.
die() {
  echo "release: error: $*" >&2
  exit 1
}

# Exits unless PAYLOAD_DIR names a folder; the build checks the files in it.
require_payload_dir() {
  [[ -n ${PAYLOAD_DIR:-} ]] ||
    die "PAYLOAD_DIR is not set: give the folder with ${PAYLOAD_FILES[*]} (a release never embeds the stand-ins)"
  [[ -d $PAYLOAD_DIR ]] || die "PAYLOAD_DIR $PAYLOAD_DIR is not a folder"
}

# Prints the commit the sources come from, and whether they differ from it.
source_state() {
  local commit
  if commit=$(git -C "$repo" rev-parse HEAD 2>/dev/null); then
    if [[ -n $(git -C "$repo" status --porcelain --untracked-files=no 2>/dev/null) ]]; then
      echo "commit $commit, with uncommitted changes"
    else
      echo "commit $commit"
    fi
  else
    echo "not a git checkout"
  fi
}

# Configures a fresh 32-bit build in $1 with the payload folder $2 and builds
# the product, embedding the uninstaller $3 when given (else the build's own);
# on failure shows what went wrong (the payload checks name their files).
build_product() {
  local build=$1 payloads=$2 uninstaller=${3:-} deps=${CORVANE_DEPS:-$repo/.deps}
  echo "release: building the 32-bit CorvaneSetup.exe from $payloads${uninstaller:+ with $uninstaller}"
  if ! cmake -S "$repo" -B "$build" -G Ninja \
         -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-i686-w64-mingw32.cmake" \
         -DCMAKE_BUILD_TYPE=MinSizeRel -DCORVANE_DEPS="$deps" -DPAYLOAD_DIR="$payloads" \
         -DUNINSTALLER_EXE="$uninstaller" >"$build.configure.log" 2>&1; then
    sed -n '/CMake Error/,$p' "$build.configure.log" | grep -v '^See also' >&2
    die "configuring the build failed (see above)"
  fi
  if ! cmake --build "$build" --target CorvaneSetup >"$build.log" 2>&1; then
    tail -n 40 "$build.log" >&2
    die "the build failed (see above)"
  fi
}

# Checks the inputs, builds, signs or not, reports, and replaces the release folder.
main() {
  require_payload_dir
  local payloads signing=no
  payloads=$(cd "$PAYLOAD_DIR" && pwd)
  bash "$repo/scripts/setup.sh"
  if [[ -n ${SIGN_PKCS12:-} || -n ${SIGN_PASSWORD_FILE:-} ]]; then
    signing=yes
    bash "$repo/scripts/sign-exe.sh" --check || die "not signing with these inputs; nothing was built"
  fi

  local out=${RELEASE_OUT:-$repo/out/release} work
  mkdir -p "$(dirname "$out")"
  out=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
  work=$(mktemp -d "$(dirname "$out")/.release.XXXXXX")
  # shellcheck disable=SC2064 # the folder is known now
  trap "rm -rf '$work'" EXIT
  # Anything in the build that records a time records the commit's.
  : "${SOURCE_DATE_EPOCH:=$(git -C "$repo" log -1 --format=%ct 2>/dev/null || echo 0)}"
  export SOURCE_DATE_EPOCH

  # The unsigned build: the bytes anybody rebuilds from the same commit and payloads.
  build_product "$work/build" "$payloads"
  mkdir "$work/release"
  local exe=$work/release/CorvaneSetup.exe signature uninstaller=$work/build/Uninstall.exe
  local uninstaller_signature built=$work/build/CorvaneSetup.exe
  if [[ $signing == yes ]]; then
    # Windows runs the uninstaller elevated from the list of programs: it is
    # signed before it is embedded, so that its prompt names our signer too.
    echo "release: signing Uninstall.exe with $SIGN_PKCS12"
    mkdir "$work/signed"
    uninstaller_signature=$(bash "$repo/scripts/sign-exe.sh" "$uninstaller" "$work/signed/Uninstall.exe") ||
      die "signing Uninstall.exe failed; no release written"
    uninstaller=$work/signed/Uninstall.exe
    uninstaller_signature="Authenticode, SHA-256, verified"$'\n'$(sed 's/^signer /             /' <<<"$uninstaller_signature")
    build_product "$work/build-signed" "$payloads" "$uninstaller"
    built=$work/build-signed/CorvaneSetup.exe
    echo "release: signing CorvaneSetup.exe with $SIGN_PKCS12"
    signature=$(bash "$repo/scripts/sign-exe.sh" "$built" "$exe") ||
      die "signing failed; no release written"
    signature="Authenticode, SHA-256, verified"$'\n'$(sed 's/^signer /             /' <<<"$signature")
  else
    cp "$built" "$exe"
    signature="NOT SIGNED: no certificate given (SIGN_PKCS12, SIGN_PASSWORD_FILE)"
    uninstaller_signature="NOT SIGNED: no certificate given"
  fi
  (cd "$work/release" && sha256sum CorvaneSetup.exe >SHA256SUMS)
  {
    echo "CorvaneSetup release"
    echo "source:      $(source_state)"
    echo "payloads:    $payloads"
    echo "signature:   $signature"
    echo "uninstaller: $uninstaller_signature"
    /usr/bin/python3 "$repo/scripts/release-report.py" "$exe" "$work/build/CorvaneSetup.exe" \
      "$payloads" "$repo/payloads/az.cmd" "$uninstaller"
  } >"$work/release/report.txt" || die "the report could not be written (see above); no release written"

  # Replace the previous release in one step each.
  [[ ! -e $out ]] || mv "$out" "$work/previous"
  mv "$work/release" "$out"
  cat "$out/report.txt"
  echo
  if [[ $signing == yes ]]; then
    echo "release: $out/CorvaneSetup.exe, signed; SHA256SUMS and report.txt beside it"
  else
    echo "release: $out/CorvaneSetup.exe is NOT SIGNED (no SIGN_PKCS12 given); SHA256SUMS and report.txt beside it"
  fi
}

main "$@"
