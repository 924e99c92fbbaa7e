#!/usr/bin/env python3
"""Writes a bound import directory into a copy of a PE32 or PE32+ file, in
the slack between its section table and SizeOfHeaders, as a binder would:
one descriptor for each module the programs of hello.c import, with made-up
stamps, and one forwarder reference from KERNEL32.dll to NTDLL.DLL. The IAT
itself is left unbound."""
import struct
import sys

# (module, TimeDateStamp, forwarder references as (module, TimeDateStamp))
MODULES = [
    ("KERNEL32.dll", 0x5F5E1000, [("NTDLL.DLL", 0x5F5E0F00)]),
    ("msvcrt.dll", 0x4802A12C, []),
    ("USER32.dll", 0x00000000, []),
]


def main(src, dst):
    data = bytearray(open(src, "rb").read())
    lfanew = struct.unpack_from("<I", data, 0x3C)[0]
    sections = struct.unpack_from("<H", data, lfanew + 6)[0]
    optional = lfanew + 24
    plus = struct.unpack_from("<H", data, optional)[0] == 0x20B
    size_of_headers = struct.unpack_from("<I", data, optional + 60)[0]
    table_end = optional + (240 if plus else 224) + 40 * sections
    start = (table_end + 7) & ~7
    records = sum(1 + len(f) for _, _, f in MODULES) + 1
    names = {}
    blob = b""
    for module, _, forwarders in MODULES:
        for name in [module] + [f for f, _ in forwarders]:
            if name not in names:
                names[name] = records * 8 + len(blob)
                blob += name.encode() + b"\0"
    array = b""
    for module, stamp, forwarders in MODULES:
        array += struct.pack("<IHH", stamp, names[module], len(forwarders))
        for name, fstamp in forwarders:
            array += struct.pack("<IHH", fstamp, names[name], 0)
    array += b"\0" * 8
    directory = array + blob
    if start + len(directory) > size_of_headers:
        sys.exit("no room in the headers")
    data[start:start + len(directory)] = directory
    entry = optional + (112 if plus else 96) + 8 * 11
    struct.pack_into("<II", data, entry, start, len(directory))
    open(dst, "wb").write(bytes(data))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
