#!/usr/bin/python3
"""Writes a payload block that carries a file deflated: the 32-bit
little-endian fields 0x80000001 (a one-dimension block, carried deflated),
the file's length and the deflated length, then the file's bytes deflated in
the zlib format (level 9, so the same file always gives the same bytes).

usage: deflate_block.py INPUT OUTPUT
"""
import os
import struct
import sys
import zlib

DEFLATED_BLOCK = 0x80000001


def main():
    source, target = sys.argv[1:3]
    data = open(source, "rb").read()
    packed = zlib.compress(data, 9)
    with open(target + ".part", "wb") as out:
        out.write(struct.pack("<III", DEFLATED_BLOCK, len(data), len(packed)) + packed)
    os.replace(target + ".part", target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
