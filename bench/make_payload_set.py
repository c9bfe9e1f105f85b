#!/usr/bin/python3
"""Writes a synthetic payload set of the payload table's sizes (about 13 MB):
zj.exe, OdbcFb.dll, zwj.zip and FlexCell.ocx with the right first bytes and
deterministic noise after them, for the embedding benchmarks. With --tiny,
files of a few bytes instead (the baseline).

usage: make_payload_set.py OUTPUT_FOLDER [--tiny]
"""
import os
import random
import sys

TABLE = [("zj.exe", b"MZP", 6724378), ("OdbcFb.dll", b"MZ", 1214464),
         ("zwj.zip", b"PK\x03\x04", 2510207), ("FlexCell.ocx", b"MZ", 2416640)]


def main():
    out = sys.argv[1]
    tiny = "--tiny" in sys.argv[2:]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(4242)
    for name, start, size in TABLE:
        size = len(start) + 4 if tiny else size
        data = start + rng.randbytes(size - len(start))
        path = os.path.join(out, name)
        if not os.path.exists(path) or open(path, "rb").read() != data:
            with open(path, "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
