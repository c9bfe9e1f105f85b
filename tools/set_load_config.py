#!/usr/bin/python3
"""Points a linked PE file's load configuration entry (data directory 10) at
the load configuration structure the program defines (the symbol SYMBOL,
found in the linker's map file), with the structure's own first field as the
size. GNU ld 2.40 does not fill that entry itself, and without it Windows
never reads DependentLoadFlags.

usage: set_load_config.py EXE MAP SYMBOL
"""
import re
import struct
import sys

LOAD_CONFIG = 10


def symbol_address(map_path, symbol):
    """The address the map file gives the symbol (exactly that name)."""
    pattern = re.compile(r"^\s+0x([0-9a-fA-F]+)\s+" + re.escape(symbol) + r"\s*$")
    with open(map_path, encoding="latin-1") as lines:
        for line in lines:
            found = pattern.match(line)
            if found:
                return int(found.group(1), 16)
    sys.exit("set_load_config: %s is not in %s" % (symbol, map_path))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    exe, map_path, symbol = sys.argv[1:]
    with open(exe, "rb") as f:
        data = bytearray(f.read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit("set_load_config: %s is no PE file" % exe)
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    if magic == 0x10B:
        image_base = struct.unpack_from("<I", data, optional + 28)[0]
        directories = optional + 96
    elif magic == 0x20B:
        image_base = struct.unpack_from("<Q", data, optional + 24)[0]
        directories = optional + 112
    else:
        sys.exit("set_load_config: unknown optional header 0x%x" % magic)
    rva = symbol_address(map_path, symbol) - image_base
    # The structure's file offset, through the section that holds it.
    table = optional + optional_size
    for i in range(sections):
        virtual_size, address, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        characteristics = struct.unpack_from("<I", data, table + 40 * i + 36)[0]
        if address <= rva < address + max(virtual_size, raw_size):
            if characteristics & 0x80000000:
                sys.exit("set_load_config: %s lies in a writable section" % symbol)
            size = struct.unpack_from("<I", data, raw + rva - address)[0]
            break
    else:
        sys.exit("set_load_config: no section holds %s" % symbol)
    struct.pack_into("<II", data, directories + 8 * LOAD_CONFIG, rva, size)
    with open(exe, "wb") as f:
        f.write(data)


main()
