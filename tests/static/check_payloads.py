#!/usr/bin/python3
"""Checks that a built CorvaneSetup.exe carries the six payloads (the four
outside files, our ODBC script and our uninstaller) as blocks in
read-only data: for every input file, the bytes 1 (dimension count) and the
file's length (both 32-bit little-endian) followed by the file's bytes occur
exactly once, inside one section that holds initialised data and is neither
writable nor executable. The sections are read with pefile (python3-pefile),
not with a parser of ours.

usage: check_payloads.py EXE PAYLOAD_DIR SCRIPT UNINSTALLER
"""
import os
import struct
import sys

import pefile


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
        block = struct.pack("<II", 1, len(content)) + content
        at = data.find(block)
        if at < 0:
            failures.append("%s: no block with its %d bytes" % (path, len(content)))
            continue
        if data.find(block, at + 1) >= 0:
            failures.append("%s: its block occurs more than once" % path)
        holder = [s for s in sections(data) if s[1] <= at and at + len(block) <= s[1] + s[2]]
        if not holder:
            failures.append("%s: block at file offset %d lies in no section" % (path, at))
            continue
        name, _, _, flags = holder[0]
        if not flags & pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_CNT_INITIALIZED_DATA"] or flags & (
                pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_WRITE"]
                | pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]):
            failures.append("%s: block in section %s with flags 0x%08x, not read-only data"
                            % (path, name, flags))
        print("%-60s %9d bytes in %s at file offset %d" % (path, len(content), name, at))
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
