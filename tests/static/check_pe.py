#!/usr/bin/python3
"""Static checks of a built CorvaneSetup.exe (or of the Uninstall.exe it
carries, by that name), read with pefile (Debian's
python3-pefile), a PE parser that is not ours: machine type, GUI subsystem,
imports limited to Windows' own DLLs, a load configuration whose
DependentLoadFlags keep the imports' DLLs to the system folder, ASLR and DEP (and 64-bit ASLR on x86-64)
with the relocations ASLR needs, no time stamps, the manifest's elevation
request, supported Windows versions and Common Controls 6, every field of the
version resource, and no build folder named anywhere in the file. Prints what
the parser read, then one line per failure.

usage: check_pe.py EXE i386|amd64 VERSION [FOLDER...]
  VERSION  the project's version, four numbers ("1.0.0.0")
  FOLDER   source and build folders whose names must not occur in the file
"""
import os
import sys
import xml.etree.ElementTree as ET

import pefile

# DLLs that every Windows installation has; nothing else may be imported.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "ole32.dll",
    "oleaut32.dll", "advapi32.dll", "msvcrt.dll", "comctl32.dll", "comdlg32.dll",
    "shlwapi.dll", "version.dll",
}
MACHINES = {"i386": 0x14C, "amd64": 0x8664}

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
# The supportedOS identifiers Windows defines for Vista, 7, 8, 8.1 and 10/11.
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Windows Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
COMMON_CONTROLS = {
    "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
    "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*",
}
# Simplified Chinese (0x0804) in code page 936.
STRING_TABLE = "080403a8"
TRANSLATION = "0x0804 0x03a8"


def version_texts(version, uninstaller=False):
    """The StringFileInfo entries the installer (or, with UNINSTALLER, the
    uninstaller it carries) must carry, for version VERSION."""
    return {
        "CompanyName": "Corvane",
        "FileDescription": "Corvane房产中介系统 " + ("卸载程序" if uninstaller else "安装程序"),
        "FileVersion": version,
        "InternalName": "Uninstall" if uninstaller else "CorvaneSetup",
        "LegalCopyright": "版权所有 © Corvane",
        "OriginalFilename": "Uninstall.exe" if uninstaller else "CorvaneSetup.exe",
        "ProductName": "Corvane房产中介系统",
        "ProductVersion": version,
    }


def resource_data(pe, type_id, name_id):
    """The bytes of the first language of resource TYPE_ID/NAME_ID, or None."""
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for entry in resources.entries if resources else []:
        if entry.id != type_id:
            continue
        for name in entry.directory.entries:
            if name.id == name_id:
                data = name.directory.entries[0].data.struct
                return pe.get_data(data.OffsetToData, data.Size)
    return None


def header_failures(pe, arch):
    """Machine, subsystem, ASLR, DEP and time stamp problems."""
    failures = []
    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    if pe.FILE_HEADER.Machine != MACHINES[arch]:
        failures.append("machine 0x%x, expected 0x%x" % (pe.FILE_HEADER.Machine, MACHINES[arch]))
    if pe.OPTIONAL_HEADER.Subsystem != pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"]:
        failures.append("subsystem %d, expected the Windows GUI" % pe.OPTIONAL_HEADER.Subsystem)
    wanted = [("IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE", "ASLR"),
              ("IMAGE_DLLCHARACTERISTICS_NX_COMPAT", "DEP")]
    if arch == "amd64":
        wanted.append(("IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA", "high-entropy ASLR"))
    for name, what in wanted:
        if not flags & pefile.DLL_CHARACTERISTICS[name]:
            failures.append("%s off: %s not set" % (what, name))
    if pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"] \
            or not getattr(pe, "DIRECTORY_ENTRY_BASERELOC", None):
        failures.append("no base relocations: Windows cannot move the image, so ASLR does nothing")
    if pe.FILE_HEADER.TimeDateStamp != 0:
        failures.append("link time stamp 0x%x in the PE header" % pe.FILE_HEADER.TimeDateStamp)
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    if resources is not None and resources.struct.TimeDateStamp != 0:
        failures.append("time stamp 0x%x in the resource directory" % resources.struct.TimeDateStamp)
    if getattr(pe, "DIRECTORY_ENTRY_DEBUG", None):
        failures.append("a debug directory (it holds a time stamp and a build path)")
    return failures


def import_failures(pe):
    """Imports of anything but Windows' own DLLs; also returns the DLL names."""
    dlls = sorted({e.dll.decode("ascii").lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])})
    failures = [] if dlls else ["no imports found"]
    for dll in dlls:
        if dll not in SYSTEM_DLLS and not dll.startswith("api-ms-win-"):
            failures.append("imports %s, which is not a Windows system DLL" % dll)
    return failures, dlls


def manifest_failures(pe, version):
    """Elevation, supported Windows versions, Common Controls 6 and identity."""
    raw = resource_data(pe, pefile.RESOURCE_TYPE["RT_MANIFEST"], 1)
    if raw is None:
        return ["no manifest resource (RT_MANIFEST 1)"], None
    try:
        root = ET.fromstring(raw)
    except ET.ParseError as e:
        return ["the manifest is not well-formed XML: %s" % e], None
    failures = []
    identity = root.find(ASM_V1 + "assemblyIdentity")
    if identity is None or identity.get("version") != version:
        failures.append("manifest assemblyIdentity version %r, expected %r"
                        % (None if identity is None else identity.get("version"), version))
    level = root.find("%strustInfo/%ssecurity/%srequestedPrivileges/%srequestedExecutionLevel"
                      % (ASM_V3, ASM_V3, ASM_V3, ASM_V3))
    if level is None or (level.get("level"), level.get("uiAccess")) != ("requireAdministrator", "false"):
        failures.append("manifest does not request requireAdministrator without uiAccess")
    found = [e.get("Id") for e in root.iter(COMPAT + "supportedOS")]
    if sorted(found) != sorted(SUPPORTED_OS):
        failures.append("manifest supportedOS %s, expected those of %s"
                        % (found, ", ".join(SUPPORTED_OS.values())))
    deps = [e.attrib for e in root.findall("%sdependency/%sdependentAssembly/%sassemblyIdentity"
                                             % (ASM_V1, ASM_V1, ASM_V1))]
    if COMMON_CONTROLS not in deps:
        failures.append("manifest lacks the dependency on Common Controls 6: %s" % deps)
    # Display scale: per-monitor v2, falling back to per-monitor and, where
    # only dpiAware is read, to the system's DPI.
    settings = "%sapplication/%swindowsSettings/" % (ASM_V3, ASM_V3)
    aware = root.find(settings + "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware")
    awareness = root.find(settings + "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness")
    dpi = (None if aware is None else aware.text, None if awareness is None else awareness.text)
    if dpi != ("true/pm", "PerMonitorV2, PerMonitor"):
        failures.append("manifest DPI awareness %r, expected dpiAware true/pm and dpiAwareness "
                        "PerMonitorV2, PerMonitor" % (dpi,))
    return failures, {"level": None if level is None else level.get("level"), "supportedOS": found,
                      "dependencies": [d.get("name") + " " + d.get("version", "") for d in deps],
                      "dpiAwareness": dpi}


def version_failures(pe, version, uninstaller=False):
    """Every field of the version resource against the project's version."""
    if not getattr(pe, "VS_FIXEDFILEINFO", None):
        return ["no version resource"], None
    failures = []
    numbers = [int(n) for n in version.split(".")]
    fixed = pe.VS_FIXEDFILEINFO[0]
    for what, ms, ls in (("file", fixed.FileVersionMS, fixed.FileVersionLS),
                         ("product", fixed.ProductVersionMS, fixed.ProductVersionLS)):
        got = [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
        if got != numbers:
            failures.append("fixed %s version %s, expected %s" % (what, got, numbers))
    if fixed.FileType != 1:
        failures.append("file type %d, expected 1 (an application)" % fixed.FileType)
    tables, translations = {}, []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                tables[table.LangID.decode("ascii").lower()] = {
                    k.decode("utf-8"): v.decode("utf-8") for k, v in table.entries.items()}
        elif info.Key == b"VarFileInfo":
            translations += [v.entry.get(b"Translation") for v in info.Var]
    if list(tables) != [STRING_TABLE]:
        failures.append("string tables %s, expected exactly %s" % (list(tables), STRING_TABLE))
    texts = tables.get(STRING_TABLE, {})
    for key, expected in version_texts(version, uninstaller).items():
        if texts.get(key) != expected:
            failures.append("version %s is %r, expected %r" % (key, texts.get(key), expected))
    if translations != [TRANSLATION]:
        failures.append("translation %s, expected %s" % (translations, TRANSLATION))
    return failures, texts


# The load configuration's size for each machine, and the offset of
# DependentLoadFlags in it (pefile calls the field Reserved1 in structures of
# these sizes).
LOAD_CONFIG = {"i386": (0x48, 0x36), "amd64": (0x70, 0x4E)}
LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800


def load_config_failures(pe, arch):
    """A load configuration whose DependentLoadFlags keep the imports' DLL
    search to the system folder, of the size Windows knows for the machine,
    in read-only data; also returns what was read."""
    entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG"]]
    if not entry.VirtualAddress:
        return ["no load configuration: DependentLoadFlags cannot keep DLLs to the system folder"], None
    size, flags_offset = LOAD_CONFIG[arch]
    config = getattr(pe, "DIRECTORY_ENTRY_LOAD_CONFIG", None)
    if config is None:
        return ["the load configuration cannot be read"], None
    failures = []
    if config.struct.Size != size or entry.Size != size:
        failures.append("load configuration of size 0x%x (directory 0x%x), expected 0x%x"
                        % (config.struct.Size, entry.Size, size))
    flags = pe.get_word_at_rva(entry.VirtualAddress + flags_offset)
    if flags != LOAD_LIBRARY_SEARCH_SYSTEM32:
        failures.append("load configuration's DependentLoadFlags 0x%x, expected 0x%x"
                        % (flags or 0, LOAD_LIBRARY_SEARCH_SYSTEM32))
    section = pe.get_section_by_rva(entry.VirtualAddress)
    if section is None or section.Characteristics & 0x80000000:
        failures.append("the load configuration lies in writable data")
    return failures, "size 0x%x, DependentLoadFlags 0x%x" % (config.struct.Size, flags or 0)


def folder_failures(data, folders):
    """Build or source folders named in the file, in UTF-8 or UTF-16."""
    failures = []
    for folder in folders:
        for encoding in ("utf-8", "utf-16-le"):
            if folder.encode(encoding) in data:
                failures.append("the file names the build folder %s (%s)" % (folder, encoding))
    return failures


def check(data, arch, version, folders, uninstaller=False):
    """All failures of the executable's bytes DATA (the uninstaller's with
    UNINSTALLER), and what the parser read."""
    pe = pefile.PE(data=data)
    failures = header_failures(pe, arch)
    more, dlls = import_failures(pe)
    failures += more
    more, manifest = manifest_failures(pe, version)
    failures += more
    more, texts = version_failures(pe, version, uninstaller)
    failures += more
    more, load_config = load_config_failures(pe, arch)
    failures += more
    failures += folder_failures(data, folders)
    flags = [name for name, value in pefile.DLL_CHARACTERISTICS.items()
             if isinstance(name, str) and pe.OPTIONAL_HEADER.DllCharacteristics & value]
    seen = {
        "machine": pefile.MACHINE_TYPE.get(pe.FILE_HEADER.Machine, hex(pe.FILE_HEADER.Machine)),
        "subsystem": pefile.SUBSYSTEM_TYPE.get(pe.OPTIONAL_HEADER.Subsystem),
        "DllCharacteristics": "0x%04x %s" % (pe.OPTIONAL_HEADER.DllCharacteristics, " ".join(flags)),
        "TimeDateStamp": pe.FILE_HEADER.TimeDateStamp,
        "imports": ", ".join(dlls),
        "load config": load_config,
        "manifest": manifest,
        "version": texts,
        "sections": ", ".join("%s %d %s" % (s.Name.rstrip(b"\0").decode("ascii", "replace"), s.SizeOfRawData,
                                             "".join(c for c, f in (("r", 0x40000000), ("w", 0x80000000),
                                                                    ("x", 0x20000000))
                                                     if s.Characteristics & f))
                              for s in pe.sections),
    }
    return failures, seen


def main():
    exe, arch, version, folders = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    uninstaller = os.path.basename(exe) == "Uninstall.exe"
    failures, seen = check(open(exe, "rb").read(), arch, version, folders, uninstaller)
    print("pefile %s read %s:" % (pefile.__version__, exe))
    for key, value in seen.items():
        print("  %-18s %s" % (key, value))
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
