#!/usr/bin/env bash
# Makes OUT/CorvaneSetup.exe: the built installer EXE with its application
# archive damaged. The archive (PAYLOADS/zwj.zip) is carried as is, a length
# before its bytes, so the copy gets the same bytes flipped in the data of one
# deflated member there, while the member's headers and the central directory
# stay intact: the archive opens and its extraction fails on that member.
# Nothing else in the program changes, so no second build is needed.
# usage: build_damaged_installer.sh EXE PAYLOADS OUT
set -euo pipefail
exe=$1
payloads=$2
out=$3
repo=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$out"
PYTHONPATH=$repo/scripts python3 - "$exe" "$payloads/zwj.zip" "$out/CorvaneSetup.exe" <<'PY'
import struct, sys
from payload_blocks import find_block
exe, archive, out = sys.argv[1:4]
program = bytearray(open(exe, "rb").read())
data = open(archive, "rb").read()
at, length = find_block(program, data, False)
if at < 0 or program.find(program[at:at + length], at + 1) >= 0:
    sys.exit("%s does not carry %s exactly once" % (exe, archive))
at += 8  # past the block's kind and length
offset = 0
while data[offset:offset + 4] == b"PK\x03\x04":
    method, = struct.unpack_from("<H", data, offset + 8)
    packed, = struct.unpack_from("<I", data, offset + 18)
    name_len, extra_len = struct.unpack_from("<HH", data, offset + 26)
    start = offset + 30 + name_len + extra_len
    if method == 8 and packed >= 64:
        for i in range(start + packed // 2, start + packed // 2 + 16):
            program[at + i] ^= 0x5A
        open(out, "wb").write(program)
        sys.exit(0)
    offset = start + packed
sys.exit("no deflated member of 64 bytes or more to damage")
PY
echo "damaged installer: $out/CorvaneSetup.exe"
