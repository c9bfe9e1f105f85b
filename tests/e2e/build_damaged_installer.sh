#!/usr/bin/env bash
# Builds the installer for the mingw target TRIPLE (x86_64-w64-mingw32 or
# i686-w64-mingw32) into OUT from the payload folder PAYLOADS, with the
# application archive damaged: the data of one deflated member has bytes
# flipped, while its headers and the central directory stay intact, so the
# archive opens and its extraction fails on that member.
# usage: build_damaged_installer.sh PAYLOADS OUT DEPS TRIPLE
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
payloads=$1
out=$2
deps=$3
triple=$4
toolchain=$repo/cmake/toolchain-$triple.cmake
[ -f "$toolchain" ] || { echo "no toolchain file for '$triple': $toolchain" >&2; exit 2; }
mkdir -p "$out/payloads"
cp "$payloads"/zj.exe "$payloads"/OdbcFb.dll "$payloads"/FlexCell.ocx "$out/payloads/"
python3 - "$payloads/zwj.zip" "$out/payloads/zwj.zip" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
offset = 0
while data[offset:offset + 4] == b"PK\x03\x04":
    method, = struct.unpack_from("<H", data, offset + 8)
    packed, = struct.unpack_from("<I", data, offset + 18)
    name_len, extra_len = struct.unpack_from("<HH", data, offset + 26)
    start = offset + 30 + name_len + extra_len
    if method == 8 and packed >= 64:
        for i in range(start + packed // 2, start + packed // 2 + 16):
            data[i] ^= 0x5A
        open(sys.argv[2], "wb").write(data)
        sys.exit(0)
    offset = start + packed
sys.exit("no deflated member of 64 bytes or more to damage")
PY
cmake -S "$repo" -B "$out/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DCORVANE_DEPS="$deps" -DPAYLOAD_DIR="$out/payloads" >/dev/null
cmake --build "$out/build" --target CorvaneSetup >/dev/null
echo "damaged installer: $out/build/CorvaneSetup.exe"
