#!/usr/bin/python3
"""Payload files for the install race (bench/install_race.sh).

realistic STANDINS OUT
    Writes a payload set of realistic size (about 13 MB, the payload table's
    sizes, as bench/make_payload_set.py) into OUT from the stand-in payloads
    in STANDINS, so that every file still does its job where it is run or
    registered: zj.exe, OdbcFb.dll and FlexCell.ocx are the stand-ins with
    data appended after their image (the loader never reads it: incompressible
    bytes for the server setup, which carries a compressed server; bytes that
    deflate about as program code does for the two DLLs), and zwj.zip is a
    larger application archive of the same shape as the stand-in's (GBK names
    without the UTF-8 flag, MS-DOS 2.0, attributes 0x10/0x20, folders first):
    the stand-in's ten members, the program grown to a realistic size, larger
    database files, two libraries, report templates, pictures and a help file.
    Deterministic: the same stand-ins give the same bytes.

unpack ARCHIVE OUT
    Extracts the application archive for the NSIS installer, which carries
    the files themselves: OUT/files/ gets the members (names turned from GBK
    into this system's UTF-8), OUT/folders.nsh a CreateDirectory line for
    every folder entry (makensis leaves empty folders out), and
    OUT/members.txt one line per member, "size<TAB>path" (backslashes, UTF-8,
    a folder's size "-"), which the race checks every installation against.
"""
import os
import random
import struct
import sys
import zipfile
import zlib

# The payload table's sizes (bench/make_payload_set.py).
SERVER_SETUP_SIZE = 6724378
ODBC_DRIVER_SIZE = 1214464
APP_ARCHIVE_SIZE = 2510207
GRID_CONTROL_SIZE = 2416640

TOP = "Corvane房产中介系统/"
DOS_DATE_TIME = (((2011 - 1980) << 9 | 9 << 5 | 1) << 16) | (8 << 11)  # 2011-09-01 08:00


def code_like(rng, size):
    """size bytes that deflate to roughly half, as x86 program code does: a
    skewed choice of short byte sequences with random bytes between them."""
    vocabulary = [rng.randbytes(rng.randint(2, 10)) for _ in range(2000)]
    weights = [1.0 / (i + 1) ** 0.9 for i in range(2000)]
    out = bytearray()
    while len(out) < size:
        for word in rng.choices(vocabulary, weights, k=4096):
            if rng.random() < 0.15:
                out += rng.randbytes(rng.randint(1, 4))
            out += word
    return bytes(out[:size])


def database_pages(rng, size, seed_text):
    """size bytes of 4 KiB database pages: a header, rows of GBK text and
    numbers, the rest of each page empty."""
    out = bytearray()
    page = 0
    while len(out) < size:
        body = bytearray(struct.pack("<IIHH", page, rng.getrandbits(32), 4096, rng.randint(1, 40)))
        while len(body) < rng.randint(600, 3500):
            body += seed_text[rng.randrange(len(seed_text)):][:rng.randint(8, 60)]
            body += struct.pack("<Id", rng.getrandbits(20), rng.random() * 1e6)
        out += bytes(body[:4096]).ljust(4096, b"\0")
        page += 1
    return bytes(out[:size])


def report_template(rng, number):
    """A report layout in XML, GBK, CR LF."""
    fields = ["房源编号", "小区名称", "楼层", "面积", "租金", "售价", "业主姓名", "联系电话",
              "经纪人", "带看日期", "成交日期", "佣金", "备注", "区域", "户型", "朝向"]
    lines = ['<?xml version="1.0" encoding="GBK"?>', '<Report Version="3.0" Name="报表%03d">' % number,
             '  <Page Width="210" Height="297" Margin="10,10,10,10">']
    for band in range(rng.randint(20, 60)):
        lines.append('    <Band Name="明细%d" Top="%d" Height="%d">' % (band, band * 8, rng.randint(6, 12)))
        for col in range(rng.randint(3, 10)):
            name = rng.choice(fields)
            lines.append('      <Memo Left="%d" Width="%d" Font="宋体,9" Text="[%s]" Align="%s"/>'
                         % (col * 20, rng.randint(15, 40), name, rng.choice(["左", "中", "右"])))
        lines.append("    </Band>")
    lines += ["  </Page>", "</Report>", ""]
    return "\r\n".join(lines).encode("gbk")


def picture(rng, size):
    """A JPEG-looking file: the start and end markers around entropy-coded noise."""
    return b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00" + \
        rng.randbytes(size - 22) + b"\xff\xd9"


def padded(data, size, filler):
    """data with filler's bytes after it up to size (never shorter than data)."""
    return data + filler(max(0, size - len(data)))


def write_zip(path, members):
    """Writes members [(GBK name bytes, data or None for a folder, stored)] as
    a ZIP of the application archive's shape."""
    out = bytearray()
    central = bytearray()
    for name, data, stored in members:
        folder = data is None
        data = data or b""
        crc = zlib.crc32(data)
        if folder or stored:
            method, packed = 0, data
        else:
            compressor = zlib.compressobj(9, zlib.DEFLATED, -zlib.MAX_WBITS)
            method, packed = 8, compressor.compress(data) + compressor.flush()
        offset = len(out)
        out += struct.pack("<IHHHII", 0x04034B50, 20, 0, method, DOS_DATE_TIME, crc)
        out += struct.pack("<IIHH", len(packed), len(data), len(name), 0) + name + packed
        central += struct.pack("<IHHHHII", 0x02014B50, 20, 20, 0, method, DOS_DATE_TIME, crc)
        central += struct.pack("<IIHHHHHII", len(packed), len(data), len(name), 0, 0, 0, 0,
                               0x10 if folder else 0x20, offset) + name
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members), len(central), start, 0)
    with open(path, "wb") as f:
        f.write(out)


def app_members(standin_zip, rng, program_size):
    """The realistic archive's members: the stand-in's, grown, and more."""
    members = []
    with zipfile.ZipFile(standin_zip) as z:
        for info in z.infolist():
            raw = info.filename.encode("cp437")  # the bytes as stored: GBK, no UTF-8 flag
            data = None if info.is_dir() else z.read(info)
            members.append([raw, data, info.compress_type == zipfile.ZIP_STORED])
    text = b"".join(m[1] for m in members if m[1] and m[0].endswith((b".txt", b".ini")))
    for member in members:
        name = member[0].decode("gbk")
        if name.endswith(".exe"):
            member[1] = padded(member[1], program_size, lambda n: code_like(rng, n))
        elif name.endswith("DATA.FDB"):
            member[1] = padded(member[1], 3 * 1024 * 1024, lambda n: database_pages(rng, n, text))
        elif name.endswith("SECURITY.FDB"):
            member[1] = padded(member[1], 256 * 1024, lambda n: database_pages(rng, n, text))
    extra = [(TOP + "报表/", None), (TOP + "图片/", None), (TOP + "帮助/", None)]
    extra += [(TOP + "CorvaneCore.dll", b"MZ" + code_like(rng, 600 * 1024)),
              (TOP + "CorvanePrint.dll", b"MZ" + code_like(rng, 250 * 1024))]
    extra += [(TOP + "报表/报表%03d.fr3" % i, report_template(rng, i)) for i in range(1, 41)]
    extra += [(TOP + "图片/房源%02d.jpg" % i, picture(rng, rng.randint(12000, 30000))) for i in range(1, 13)]
    extra += [(TOP + "帮助/使用手册.chm", rng.randbytes(200 * 1024))]
    # Folders first, as the stand-in archive lists them.
    folders = [m for m in extra if m[1] is None]
    files = [m for m in extra if m[1] is not None]
    position = max(i for i, m in enumerate(members) if m[1] is None) + 1
    members[position:position] = [[n.encode("gbk"), d, False] for n, d in folders]
    members += [[n.encode("gbk"), d, False] for n, d in files]
    return members


def realistic(standins, out):
    os.makedirs(out, exist_ok=True)
    rng = random.Random(1013)

    def read(name):
        with open(os.path.join(standins, name), "rb") as f:
            return f.read()

    outputs = {
        "zj.exe": padded(read("zj.exe"), SERVER_SETUP_SIZE, rng.randbytes),
        "OdbcFb.dll": padded(read("OdbcFb.dll"), ODBC_DRIVER_SIZE, lambda n: code_like(rng, n)),
        "FlexCell.ocx": padded(read("FlexCell.ocx"), GRID_CONTROL_SIZE, lambda n: code_like(rng, n)),
    }
    for name, data in outputs.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    # The program's size is chosen so that the archive lands near the table's
    # size: trials, each corrected linearly (deflate keeps a steady ratio of
    # a little under a half on the program's bytes).
    archive = os.path.join(out, "zwj.zip")
    program = 3 * 1024 * 1024
    for trial in range(3):
        write_zip(archive, app_members(os.path.join(standins, "zwj.zip"), random.Random(1014), program))
        packed = os.path.getsize(archive)
        if trial < 2:
            program = max(64 * 1024, int(program + (APP_ARCHIVE_SIZE - packed) / 0.46))
    total = sum(os.path.getsize(os.path.join(out, n)) for n in ("zj.exe", "OdbcFb.dll", "zwj.zip", "FlexCell.ocx"))
    print("race payloads: %s, %d bytes (zwj.zip %d bytes)" % (out, total, packed))


def unpack(archive, out):
    files = os.path.join(out, "files")
    os.makedirs(files, exist_ok=True)
    folders, listing = [], []
    with zipfile.ZipFile(archive, metadata_encoding="gbk") as z:
        for info in z.infolist():
            z.extract(info, files)
            windows = info.filename.rstrip("/").replace("/", "\\")
            if info.is_dir():
                folders.append('CreateDirectory "$INSTDIR\\%s"' % windows)
                listing.append("-\t%s" % windows)
            else:
                listing.append("%d\t%s" % (info.file_size, windows))
    with open(os.path.join(out, "folders.nsh"), "w", encoding="utf-8") as f:
        f.write("\n".join(folders) + "\n")
    with open(os.path.join(out, "members.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(listing) + "\n")


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("realistic", "unpack"):
        sys.exit(__doc__)
    if sys.argv[1] == "realistic":
        realistic(sys.argv[2], sys.argv[3])
    else:
        unpack(sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
