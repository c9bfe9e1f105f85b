#!/usr/bin/python3
"""Static checks of a built CorvaneSetup.exe: PE machine type, imports limited to
Windows' own DLLs, the elevation manifest, and the GUI subsystem.

usage: check_pe.py EXE i386|amd64 OBJDUMP
"""
import re
import struct
import subprocess
import sys

# DLLs that every Windows installation has; nothing else may be imported.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "ole32.dll",
    "oleaut32.dll", "advapi32.dll", "msvcrt.dll", "comctl32.dll", "comdlg32.dll",
    "shlwapi.dll", "version.dll", "uuid.dll",
}
MACHINES = {"i386": 0x14C, "amd64": 0x8664}
MANIFEST = b'<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>'

def main():
    exe, arch, objdump = sys.argv[1], sys.argv[2], sys.argv[3]
    data = open(exe, "rb").read()
    failures = []
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[:2] != b"MZ" or data[pe:pe + 4] != b"PE\0\0":
        failures.append("not a PE file")
    machine = struct.unpack_from("<H", data, pe + 4)[0]
    if machine != MACHINES[arch]:
        failures.append("machine 0x%x, expected 0x%x" % (machine, MACHINES[arch]))
    optional = pe + 24
    subsystem = struct.unpack_from("<H", data, optional + 68)[0]
    if subsystem != 2:
        failures.append("subsystem %d, expected 2 (Windows GUI)" % subsystem)
    dump = subprocess.run([objdump, "-p", exe], capture_output=True, text=True, check=True).stdout
    dlls = [d.lower() for d in re.findall(r"DLL Name: (\S+)", dump)]
    if not dlls:
        failures.append("no imports found")
    for dll in dlls:
        if dll not in SYSTEM_DLLS and not dll.startswith("api-ms-win-"):
            failures.append("imports %s, which is not a Windows system DLL" % dll)
    if MANIFEST not in data:
        failures.append("no requireAdministrator manifest")
    for f in failures:
        print("FAILED:", f)
    print("imports:", ", ".join(sorted(set(dlls))))
    return 1 if failures else 0

if __name__ == "__main__":
    sys.exit(main())
