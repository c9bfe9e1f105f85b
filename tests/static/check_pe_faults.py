#!/usr/bin/python3
"""Shows that check_pe.py catches each fault it is there for: a built
executable passes, and every copy with one fault put in (by pefile or by
replacing bytes of the same length) fails with the matching message.

usage: check_pe_faults.py EXE i386|amd64 VERSION
"""
import os
import sys

import pefile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_pe  # noqa: E402


def with_header(**fields):
    """A fault: PE header fields changed, each given as HEADER__Field=function of
    the old value."""
    def put(data):
        pe = pefile.PE(data=data)
        for path, value in fields.items():
            name, field = path.split("__")
            header = getattr(pe, name)
            header = header[0] if isinstance(header, list) else header
            setattr(header, field, value(getattr(header, field)))
        return bytes(pe.write())
    return put


def replaced(where, old, new):
    """A fault: bytes OLD replaced by NEW (same length) where they occur once
    inside the range that WHERE(pe) gives as (file offset, size): the payloads
    carry programs of their own, so a plain search could hit one of those."""
    assert len(old) == len(new)
    def put(data):
        start, size = where(pefile.PE(data=data))
        part = data[start:start + size]
        if part.count(old) != 1:
            raise AssertionError("expected %r once in its range, found it %d times" % (old, part.count(old)))
        return data[:start] + part.replace(old, new) + data[start + size:]
    return put


def load_config_entry(value):
    """A fault: the load configuration's data directory entry changed."""
    def put(data):
        pe = pefile.PE(data=data)
        entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG"]]
        entry.VirtualAddress, entry.Size = value(entry.VirtualAddress, entry.Size)
        return bytes(pe.write())
    return put


def load_config_flags(arch, flags):
    """A fault: the load configuration's DependentLoadFlags set to FLAGS."""
    def put(data):
        pe = pefile.PE(data=data)
        entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG"]]
        at = pe.get_offset_from_rva(entry.VirtualAddress + check_pe.LOAD_CONFIG[arch][1])
        return data[:at] + flags.to_bytes(2, "little") + data[at + 2:]
    return put


def resource(type_name):
    """The file range of the first resource of type TYPE_NAME ("RT_...")."""
    def where(pe):
        wanted = pefile.RESOURCE_TYPE[type_name]
        entry = next(e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id == wanted)
        data = entry.directory.entries[0].directory.entries[0].data.struct
        return pe.get_offset_from_rva(data.OffsetToData), data.Size
    return where


def import_name(dll):
    """The file range of the import table's name of DLL (lower case)."""
    def where(pe):
        entry = next(e for e in pe.DIRECTORY_ENTRY_IMPORT if e.dll.decode().lower() == dll)
        return pe.get_offset_from_rva(entry.struct.Name), len(entry.dll)
    return where


def utf16(text):
    """TEXT as the version resource stores it."""
    return text.encode("utf-16-le")


def faults(arch, version):
    """(what, fault, words the failure must contain) for this executable."""
    off = lambda name: lambda v: v & ~pefile.DLL_CHARACTERISTICS[name]
    other_machine = check_pe.MACHINES["amd64" if arch == "i386" else "i386"]
    manifest, version_info = resource("RT_MANIFEST"), resource("RT_VERSION")
    table = [
        ("another machine", with_header(FILE_HEADER__Machine=lambda v: other_machine), "machine"),
        ("a console program", with_header(OPTIONAL_HEADER__Subsystem=lambda v: 3), "subsystem"),
        ("no ASLR", with_header(OPTIONAL_HEADER__DllCharacteristics=off(
            "IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE")), "ASLR off"),
        ("no DEP", with_header(OPTIONAL_HEADER__DllCharacteristics=off(
            "IMAGE_DLLCHARACTERISTICS_NX_COMPAT")), "DEP off"),
        ("relocations stripped", with_header(FILE_HEADER__Characteristics=lambda v: v | 1),
         "no base relocations"),
        ("a link time stamp", with_header(FILE_HEADER__TimeDateStamp=lambda v: 0x65000000),
         "link time stamp"),
        ("a DLL that Windows lacks", replaced(import_name("advapi32.dll"), b"32", b"99"), "advapi99.dll"),
        ("elevation dropped", replaced(manifest, b'level="requireAdministrator"', b'level="asInvoker"           '),
         "requireAdministrator"),
        ("Windows 10 missing", replaced(manifest, b"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
                                        b"{00000000-bfb3-4fe8-b9a5-48fd50a15a9a}"), "supportedOS"),
        ("an older Common Controls", replaced(manifest, b'Common-Controls" version="6.0.0.0"',
                                              b'Common-Controls" version="5.8.0.0"'),
         "Common Controls 6"),
        ("broken manifest XML", replaced(manifest, b"</assembly>", b"</assembly!"), "well-formed"),
        ("a wrong product name", replaced(version_info, utf16("Corvane房产中介系统\0"),
                                          utf16("Corvane房屋中介系统\0")), "ProductName"),
        ("no file version text", replaced(version_info, utf16("FileVersion"), utf16("FileVersiom")),
         "FileVersion"),
        ("a wrong fixed version", with_header(VS_FIXEDFILEINFO__FileVersionLS=lambda v: v + 1),
         "fixed file version"),
        ("another language", replaced(version_info, utf16("080403a8"), utf16("040904b0")), "080403a8"),
        ("a build folder in the file", lambda data: data + b"/some/build/folder/app/main.cpp", "build folder"),
        ("no load configuration", load_config_entry(lambda rva, size: (0, 0)), "no load configuration"),
        ("a load configuration of the wrong size", load_config_entry(lambda rva, size: (rva, 0x40)),
         "load configuration of size"),
        ("DLLs searched as before", load_config_flags(arch, 0), "DependentLoadFlags"),
    ]
    if arch == "amd64":
        table.append(("no 64-bit ASLR", with_header(OPTIONAL_HEADER__DllCharacteristics=off(
            "IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA")), "high-entropy ASLR"))
    return table


def main():
    exe, arch, version = sys.argv[1:4]
    data = open(exe, "rb").read()
    folders = ["/some/build/folder"]
    problems = []
    failures, _ = check_pe.check(data, arch, version, folders)
    if failures:
        problems.append("the executable itself fails: %s" % failures)
    for what, fault, words in faults(arch, version):
        failures, _ = check_pe.check(fault(data), arch, version, folders)
        caught = [f for f in failures if words in f]
        print("%-28s %s" % (what, caught[0] if caught else "NOT CAUGHT %s" % failures))
        if not caught:
            problems.append("%s: no failure mentions %r (got %s)" % (what, words, failures))
    for p in problems:
        print("FAILED:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
