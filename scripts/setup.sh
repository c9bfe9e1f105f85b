#!/usr/bin/env bash
# Prepares a Debian 12 machine for building and testing the project: the
# distribution packages, the zh_CN.UTF-8 locale (Wine's GBK code page), the
# cross-built Windows libraries (scripts/build-deps.sh) and the Wine that runs
# the 32-bit product (scripts/wine32.sh: a Debian 12 tree with Wine's 32-bit
# half and the qemu-i386 emulator under /var/cache/corvane). Run as root; safe
# to repeat, and quick when everything is already in place.
set -Eeuo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readonly REPO
. "$REPO/scripts/apt-retry.sh"

# Wine comes as wine + wine64 only: wine32 and the i386 architecture would make
# /usr/bin/wine pick a 32-bit loader this machine's kernel cannot run (the
# tree of scripts/wine32.sh has them, emulated).
readonly PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  libgtest-dev googletest libbenchmark-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64 libz-mingw-w64-dev
  zlib1g-dev libminizip-dev libjpeg62-turbo-dev nasm
  wine wine64 xvfb xdotool x11-utils imagemagick fonts-wqy-zenhei locales
  dpkg-dev unzip zip hyperfine python3-pil valgrind
  python3-pefile osslsigncode openssl
  pkgconf
  debootstrap
  git
  nsis
)
readonly LOCALE_LINE="zh_CN.UTF-8 UTF-8"

STEP="start"
trap 'echo "setup: error: unexpected failure during \"$STEP\" (line $LINENO)" >&2' ERR

# Prints an error naming the failed step and exits.
die() {
  echo "setup: error: $*" >&2
  exit 1
}

# Prints the packages of PACKAGES that dpkg does not report as installed.
missing_packages() {
  local -A installed=()
  local name
  while read -r name; do
    installed[$name]=1
  done < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${PACKAGES[@]}" 2>/dev/null \
             | sed -n 's/^installed //p' || true)
  for name in "${PACKAGES[@]}"; do
    [[ -n ${installed[$name]:-} ]] || echo "$name"
  done
}

# Installs whatever is missing of PACKAGES; touches apt only when something is.
install_packages() {
  STEP="check installed packages"
  local missing
  mapfile -t missing < <(missing_packages)
  if ((${#missing[@]} == 0)); then
    echo "setup: all ${#PACKAGES[@]} packages installed"
    return
  fi
  echo "setup: installing ${missing[*]}"
  local apt_opts=(-o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold)
  STEP="apt-get update"
  apt_get_waiting "${apt_opts[@]}" update || die "apt-get update failed"
  STEP="apt-get install"
  apt_get_waiting "${apt_opts[@]}" install "${missing[@]}" || die "apt-get install ${missing[*]} failed"
  mapfile -t missing < <(missing_packages)
  ((${#missing[@]} == 0)) || die "still not installed after apt-get install: ${missing[*]}"
  if [[ $(dpkg-query -W -f='${db:Status-Status}' wine32 2>/dev/null || true) == installed ]]; then
    echo "setup: warning: wine32 is installed; /usr/bin/wine may pick the 32-bit loader, use /usr/lib/wine/wine64" >&2
  fi
}

# Succeeds when `locale -a` lists zh_CN.UTF-8 (it spells it zh_CN.utf8).
has_locale() {
  local all
  all=$(locale -a 2>/dev/null || true)
  grep -qixE 'zh_CN\.utf-?8' <<<"$all"
}

# Generates the zh_CN.UTF-8 locale unless the system already has it.
ensure_locale() {
  STEP="check the zh_CN.UTF-8 locale"
  if has_locale; then
    echo "setup: locale zh_CN.UTF-8 present"
    return
  fi
  STEP="enable zh_CN.UTF-8 in /etc/locale.gen"
  if grep -qE "^[#[:space:]]*${LOCALE_LINE}[[:space:]]*$" /etc/locale.gen 2>/dev/null; then
    sed -i -E "s/^[#[:space:]]*(${LOCALE_LINE})[[:space:]]*$/\\1/" /etc/locale.gen
  else
    echo "$LOCALE_LINE" >>/etc/locale.gen
  fi
  STEP="locale-gen"
  echo "setup: generating locale zh_CN.UTF-8"
  locale-gen </dev/null || die "locale-gen failed"
  has_locale || die "locale-gen ran but zh_CN.UTF-8 is still missing"
}

main() {
  [[ $(id -u) -eq 0 ]] || die "run as root (installs packages and generates a locale)"
  export DEBIAN_FRONTEND=noninteractive
  install_packages
  ensure_locale
  STEP="scripts/build-deps.sh"
  bash "$REPO/scripts/build-deps.sh" || die "scripts/build-deps.sh failed"
  STEP="scripts/wine32.sh ensure"
  bash "$REPO/scripts/wine32.sh" ensure || die "the Wine for 32-bit programs could not be made (scripts/wine32.sh ensure)"
}

main "$@"
