#!/usr/bin/python3
"""Checks that a ZIP file is shaped like the application archive (zwj.zip).

usage: check_app_archive.py ARCHIVE.zip [--app APP.exe]

Reads the archive's records directly (end of central directory, central
directory, local headers) and checks every property the installer relies on:
ten entries under "Corvane房产中介系统/" in the same order in the central
directory and in the file, GBK names without the UTF-8 flag, MS-DOS 2.0 as
"version made by", attributes 0x10/0x20, no extra fields, comments, data
descriptors, encryption or ZIP64 records, one fixed time stamp, directories
before their contents, and correct data (CRC) for every member. With --app,
the program member must equal that file byte for byte.

Prints one line per failed property and exits 1 when any failed.
"""

import io
import struct
import sys
import zipfile

TOP = "Corvane房产中介系统/"
PROGRAM = TOP + "Corvane房产中介系统.exe"
README = TOP + "说明.txt"
LOCAL_SIG = 0x04034B50
CENTRAL_SIG = 0x02014B50
END_SIG = 0x06054B50
ZIP64_LOCATOR_SIG = 0x07064B50


def read_central(data, problems):
    """Returns the central directory records as dicts, or [] when unreadable."""
    end = data.rfind(struct.pack("<I", END_SIG))
    if end < 0 or end + 22 > len(data):
        problems.append("no end-of-central-directory record")
        return []
    (_, disk, cd_disk, n_disk, n_total, cd_size, cd_offset,
     comment_len) = struct.unpack_from("<IHHHHIIH", data, end)
    if end + 22 + comment_len != len(data) or comment_len != 0:
        problems.append("archive comment present or trailing bytes after the end record")
    if disk != 0 or cd_disk != 0 or n_disk != n_total:
        problems.append("archive spans more than one disk")
    if end >= 20 and struct.unpack_from("<I", data, end - 20)[0] == ZIP64_LOCATOR_SIG:
        problems.append("ZIP64 end-of-central-directory locator present")
    if cd_offset + cd_size != end:
        problems.append("central directory does not end at the end record")
    records = []
    pos = cd_offset
    for _ in range(n_total):
        if pos + 46 > len(data) or struct.unpack_from("<I", data, pos)[0] != CENTRAL_SIG:
            problems.append("central directory record %d unreadable" % (len(records) + 1))
            return []
        fields = struct.unpack_from("<IHHHHHHIIIHHHHHII", data, pos)
        (_, made_by, needed, flags, method, time, date, crc, csize, size,
         name_len, extra_len, comment_len, _, _, ext_attr, offset) = fields
        name = data[pos + 46:pos + 46 + name_len]
        records.append(dict(made_by=made_by, needed=needed, flags=flags, method=method,
                            time=time, date=date, crc=crc, csize=csize, size=size,
                            name=name, extra_len=extra_len, comment_len=comment_len,
                            ext_attr=ext_attr, offset=offset))
        pos += 46 + name_len + extra_len + comment_len
    if pos != end:
        problems.append("central directory holds more than its %d records" % n_total)
    records.append(dict(offset=cd_offset))  # sentinel: where the last member's data ends
    return records


def check_records(data, records, problems):
    """Checks each central record and its local header; returns decoded names."""
    names = []
    stamps = set()
    for index, (rec, following) in enumerate(zip(records, records[1:]), start=1):
        label = "entry %d" % index
        try:
            name = rec["name"].decode("gbk", errors="strict")
        except UnicodeDecodeError:
            problems.append("%s: name is not GBK: %r" % (label, rec["name"]))
            name = rec["name"].decode("gbk", errors="replace")
        names.append(name)
        label = "entry %d (%s)" % (index, name)
        directory = name.endswith("/")
        if rec["flags"] & 0x0800:
            problems.append("%s: UTF-8 flag (bit 11) set" % label)
        if rec["flags"] & 0x0008:
            problems.append("%s: data descriptor flag (bit 3) set" % label)
        if rec["flags"] & 0x0041:
            problems.append("%s: encrypted" % label)
        if rec["made_by"] != 20:
            problems.append("%s: version made by is %d, not 20 (MS-DOS 2.0)" % (label, rec["made_by"]))
        if rec["needed"] != 20:
            problems.append("%s: version needed is %d, not 20" % (label, rec["needed"]))
        if rec["extra_len"] or rec["comment_len"]:
            problems.append("%s: extra field or comment in the central directory" % label)
        expected_attr = 0x10 if directory else 0x20
        if rec["ext_attr"] != expected_attr:
            problems.append("%s: external attributes 0x%x, not 0x%x" % (label, rec["ext_attr"], expected_attr))
        if rec["method"] not in (0, 8):
            problems.append("%s: compression method %d" % (label, rec["method"]))
        if directory and (rec["method"] != 0 or rec["size"] or rec["csize"]):
            problems.append("%s: directory entry is not stored and empty" % label)
        if "\\" in name or name.startswith("/"):
            problems.append("%s: name is not relative with '/' separators" % label)
        stamps.add((rec["date"], rec["time"]))

        pos = rec["offset"]
        if pos + 30 > len(data) or struct.unpack_from("<I", data, pos)[0] != LOCAL_SIG:
            problems.append("%s: no local header at offset %d" % (label, pos))
            continue
        (_, needed, flags, method, time, date, crc, csize, size, name_len,
         extra_len) = struct.unpack_from("<IHHHHHIIIHH", data, pos)
        local = (needed, flags, method, time, date, crc, csize, size)
        central = tuple(rec[k] for k in ("needed", "flags", "method", "time", "date",
                                         "crc", "csize", "size"))
        if local != central:
            problems.append("%s: local header disagrees with the central directory" % label)
        if data[pos + 30:pos + 30 + name_len] != rec["name"]:
            problems.append("%s: local header name differs" % label)
        if extra_len:
            problems.append("%s: extra field in the local header" % label)
        if pos + 30 + name_len + extra_len + rec["csize"] != following["offset"]:
            problems.append("%s: member data is not followed directly by the next record "
                            "(entries out of order, gaps or data descriptors)" % label)
    if len(stamps) > 1:
        problems.append("entries carry different time stamps: %s" % sorted(stamps))
    return names


def check_layout(names, records, problems):
    """Checks the entry list: count, fixed names, kinds and folder order."""
    if len(names) != 10:
        problems.append("%d entries, not 10" % len(names))
        return
    for position, expected in ((1, TOP), (6, PROGRAM), (9, README)):
        if names[position - 1] != expected:
            problems.append("entry %d is %r, not %r" % (position, names[position - 1], expected))
    seen_dirs = set()
    for index, name in enumerate(names, start=1):
        if not name.startswith(TOP):
            problems.append("entry %d (%s) is not below %s" % (index, name, TOP))
        parts = name.rstrip("/").split("/")
        for depth in range(1, len(parts)):
            parent = "/".join(parts[:depth]) + "/"
            if parent not in seen_dirs:
                problems.append("entry %d (%s) comes before its folder %s" % (index, name, parent))
        if name.endswith("/"):
            seen_dirs.add(name)
    others = [(n, r) for i, (n, r) in enumerate(zip(names, records), start=1) if i not in (1, 6, 9)]
    subdirs = [n for n, _ in others if n.endswith("/")]
    files = [(n, r) for n, r in others if not n.endswith("/")]
    if len(subdirs) != 1 or any(n != subdirs[0] and n.startswith(subdirs[0]) for n in names):
        problems.append("expected exactly one empty sub-folder, found %s" % subdirs)
    suffixes = sorted(n.rsplit(".", 1)[-1].lower() for n, _ in files)
    for suffix, count in (("fdb", 2), ("jpg", 1), ("ini", 1), ("rtf", 1)):
        if suffixes.count(suffix) != count:
            problems.append("expected %d .%s file(s) among the other entries, found %s" % (count, suffix, suffixes))
    stored = [n for n, r in files if r["method"] == 0]
    deflated_ok = all(r["method"] == 8 for n, r in files if n not in stored)
    if len(stored) != 1 or not deflated_ok:
        problems.append("expected one stored data file and the rest deflated, stored: %s" % stored)
    elif stored[0].rsplit(".", 1)[-1].lower() in ("fdb", "jpg", "ini", "rtf"):
        problems.append("the stored file %s should be the small data file" % stored[0])
    for index in (6, 9):
        if records[index - 1]["method"] != 8:
            problems.append("entry %d is not deflated" % index)


def check_contents(data, names, app, problems):
    """Reads every member (CRC checked by zipfile) and checks the named ones."""
    try:
        archive = zipfile.ZipFile(io.BytesIO(data))
        bad = archive.testzip()
        members = {n: archive.read(info) for n, info in zip(names, archive.infolist())}
    except Exception as error:  # zipfile, zlib and codecs raise many kinds
        problems.append("archive cannot be read: %s" % error)
        return
    if bad is not None:
        problems.append("CRC or data error in %s" % bad)
        return
    program = members.get(PROGRAM, b"")
    if not program.startswith(b"MZ"):
        problems.append("the program member is not a Windows executable")
    if app is not None and program != app:
        problems.append("the program member differs from the given program file")
    readme = members.get(README, b"")
    try:
        text = readme.decode("gbk", errors="strict")
    except UnicodeDecodeError:
        problems.append("说明.txt is not GBK text")
        text = ""
    if not 200 <= len(readme) <= 2500:
        problems.append("说明.txt has %d bytes" % len(readme))
    if text.count("\n") == 0 or text.count("\n") != text.count("\r\n"):
        problems.append("说明.txt does not use CR LF line ends")
    for name, body in members.items():
        lower = name.lower()
        if lower.endswith(".rtf") and not body.startswith(b"{\\rtf1"):
            problems.append("%s is not RTF" % name)
        if lower.endswith(".ini") and b"[" not in body:
            problems.append("%s has no INI section" % name)
        if lower.endswith(".jpg"):
            check_jpeg(name, body, problems)


def check_jpeg(name, body, problems):
    """Decodes the picture when PIL is there, else checks its start and end markers."""
    if not (body.startswith(b"\xff\xd8") and body.endswith(b"\xff\xd9")):
        problems.append("%s is not a JPEG file" % name)
        return
    try:
        from PIL import Image
    except ImportError:
        return
    try:
        picture = Image.open(io.BytesIO(body))
        picture.load()
    except Exception as error:  # PIL raises many kinds for broken data
        problems.append("%s does not decode: %s" % (name, error))


def check_archive(data, app=None):
    """Returns the list of problems found in the archive bytes `data`."""
    problems = []
    if not data.startswith(b"PK\x03\x04"):
        problems.append("archive does not start with a local file header")
    records = read_central(data, problems)
    if not records:
        return problems
    names = check_records(data, records, problems)
    check_layout(names, records[:-1], problems)
    check_contents(data, names, app, problems)
    return problems


def main(argv):
    """Command line entry: exit 0 when the archive passes every check."""
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--app"):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        data = f.read()
    app = None
    if len(argv) == 4:
        with open(argv[3], "rb") as f:
            app = f.read()
    problems = check_archive(data, app)
    for problem in problems:
        print("archive: " + problem)
    if problems:
        return 1
    print("archive: %s is shaped like the application archive (%d bytes)" % (argv[1], len(data)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
