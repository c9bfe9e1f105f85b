#!/usr/bin/python3
"""Checks that a built CorvaneSetup.exe carries the six payloads (the four
outside files, our ODBC script and our uninstaller) as blocks in
read-only data: for every input file, the bytes 1 (dimension count) and the
file's length (both 32-bit little-endian) followed by the file's bytes occur
exactly once, inside one section that holds initialised data and is neither
writable nor executable. The uninstaller is carried deflated: its block is
0x80000001, its length and the deflated length, then bytes that zlib inflates
to exactly the uninstaller. The sections are read with pefile (python3-pefile),
not with a parser of ours.

usage: check_payloads.py EXE PAYLOAD_DIR SCRIPT UNINSTALLER
"""
import os
import sys

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from payload_blocks import find_block  # noqa: E402 (after the path to scripts/)


def sections(data):
    """(name, raw offset, raw size, characteristics) of every section, as pefile
    reads them."""
    return [(s.Name.rstrip(b"\0").decode("ascii", "replace"), s.PointerToRawData, s.SizeOfRawData,
             s.Characteristics) for s in pefile.PE(data=data, fast_load=True).sections]


def main():
    exe, payload_dir, script, uninstaller = sys.argv[1:5]
    data = open(exe, "rb").read()
    inputs = [os.path.join(payload_dir, name) for name in ("zj.exe", "OdbcFb.dll")]
    inputs += [script] + [os.path.join(payload_dir, name) for name in ("zwj.zip", "FlexCell.ocx")]
    inputs.append(uninstaller)
    failures = []
    for path in inputs:
        content = open(path, "rb").read()
        deflated = path == uninstaller
        at, length = find_block(data, content, deflated)
        if at < 0:
            failures.append("%s: no block with its %d bytes" % (path, len(content)))
            continue
        if data.find(data[at:at + length], at + 1) >= 0:
            failures.append("%s: its block occurs more than once" % path)
        holder = [s for s in sections(data) if s[1] <= at and at + length <= s[1] + s[2]]
        if not holder:
            failures.append("%s: block at file offset %d lies in no section" % (path, at))
            continue
        name, _, _, flags = holder[0]
        if not flags & pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_CNT_INITIALIZED_DATA"] or flags & (
                pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_WRITE"]
                | pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]):
            failures.append("%s: block in section %s with flags 0x%08x, not read-only data"
                            % (path, name, flags))
        print("%-60s %9d bytes in %s at file offset %d%s" % (path, len(content), name, at,
              ", deflated to %d" % (length - 12) if deflated else ""))
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
