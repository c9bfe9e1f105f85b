#!/usr/bin/python3
"""Prints the part of a release report that comes from the executable itself,
read with pefile: version, size and SHA-256 (of the shipped file and of the
unsigned build), sections, and every embedded payload with its size, SHA-256
and place. Fails when a payload file is not embedded exactly once in
read-only data, so that no report names a payload the executable lacks. The
sixth payload, the uninstaller, is UNINSTALLER (a signed release embeds its
signed copy), else the build's own Uninstall.exe beside UNSIGNED_EXE; it is
carried deflated (0x80000001, its length, the deflated length, then zlib's
bytes).

usage: release-report.py EXE UNSIGNED_EXE PAYLOAD_DIR SCRIPT [UNINSTALLER]
"""
import hashlib
import os
import sys

import pefile

from payload_blocks import find_block

PAYLOAD_NAMES = ("zj.exe", "OdbcFb.dll", None, "zwj.zip", "FlexCell.ocx")  # None: the script
READ = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_READ"]
WRITE = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_WRITE"]
EXECUTE = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]


def sha256(data):
    """Hex SHA-256 of DATA."""
    return hashlib.sha256(data).hexdigest()


def access(flags):
    """Section flags as "r", "rw", "rx"..."""
    return "".join(c for c, bit in (("r", READ), ("w", WRITE), ("x", EXECUTE)) if flags & bit)


def section_at(pe, offset, size):
    """The section that holds file bytes [offset, offset + size), or None."""
    for s in pe.sections:
        if s.PointerToRawData <= offset and offset + size <= s.PointerToRawData + s.SizeOfRawData:
            return s
    return None


def section_name(s):
    """A section's name as text."""
    return s.Name.rstrip(b"\0").decode("ascii", "replace")


def main():
    exe, unsigned, payload_dir, script = sys.argv[1:5]
    uninstaller = sys.argv[5] if len(sys.argv) > 5 else os.path.join(os.path.dirname(unsigned), "Uninstall.exe")
    data = open(exe, "rb").read()
    plain = open(unsigned, "rb").read()
    pe = pefile.PE(data=data)
    texts = {}
    for info in getattr(pe, "FileInfo", [[]])[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                texts.update({k.decode(): v.decode() for k, v in table.entries.items()})
    print("version:     %s (%s)" % (texts.get("FileVersion", "none"), texts.get("FileDescription", "")))
    print("exe:         CorvaneSetup.exe  %d bytes  SHA-256 %s" % (len(data), sha256(data)))
    print("unsigned:    %d bytes  SHA-256 %s" % (len(plain), sha256(plain)))
    print("             (the build's own bytes: the same commit and payloads built anywhere give them)")
    print()
    print("sections (read with pefile %s):" % pefile.__version__)
    print("  %-9s %9s  %s" % ("name", "bytes", "access"))
    for s in pe.sections:
        print("  %-9s %9d  %s" % (section_name(s), s.SizeOfRawData, access(s.Characteristics)))
    security = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    if security.Size:
        print("  %-9s %9d  (Authenticode signature after the sections)" % ("signature", security.Size))
    print()
    print("payloads embedded (each block: 8 header bytes, then the file; the uninstaller's 12, then the file deflated):")
    failures = []
    # The sixth payload is the uninstaller: the signed copy in a signed release.
    paths = [script if name is None else os.path.join(payload_dir, name) for name in PAYLOAD_NAMES]
    paths.append(uninstaller)
    for path in paths:
        content = open(path, "rb").read()
        at, length = find_block(data, content, path == paths[-1])
        holder = section_at(pe, at, length) if at >= 0 else None
        if at < 0:
            failures.append("%s is not embedded in %s" % (path, exe))
        elif data.find(data[at:at + length], at + 1) >= 0:
            failures.append("%s is embedded more than once" % path)
        elif holder is None or holder.Characteristics & (WRITE | EXECUTE):
            failures.append("%s is not in read-only data" % path)
        where = "in %s at file offset %d" % (section_name(holder), at) if holder else "NOT FOUND"
        print("  %-13s %9d bytes  SHA-256 %s  %s" % (os.path.basename(path), len(content), sha256(content), where))
    for f in failures:
        print("release-report: error:", f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
