"""How CorvaneSetup.exe carries its payloads: each as a block in read-only
data, 1 and the file's length (32-bit little-endian) then its bytes; the
uninstaller's block is 0x80000001, its length and the deflated length, then
zlib's bytes. Read by the release report and the payload checks."""
import struct
import zlib


def find_block(data, content, deflated):
    """(file offset, block length) of content's block in data, or (-1, 0); a
    deflated block is found by its header and must inflate to content."""
    if not deflated:
        block = struct.pack("<II", 1, len(content)) + content
        return data.find(block), len(block)
    header = struct.pack("<II", 0x80000001, len(content))
    at = data.find(header)
    while at >= 0:
        packed_length, = struct.unpack_from("<I", data, at + 8)
        try:
            if zlib.decompress(data[at + 12:at + 12 + packed_length]) == content:
                return at, 12 + packed_length
        except zlib.error:
            pass
        at = data.find(header, at + 1)
    return -1, 0
