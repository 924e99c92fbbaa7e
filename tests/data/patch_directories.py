#!/usr/bin/python3
import struct
import sys
# Points data directory entries at linker symbols: ld fills neither the
# load configuration entry nor the delay-load one.
exe, syms = sys.argv[1], sys.argv[2]
names = {}
for line in open(syms):
    parts = line.split()
    if len(parts) == 3:
        names[parts[2]] = int(parts[0], 16)
data = bytearray(open(exe, "rb").read())
lfanew = struct.unpack_from("<I", data, 0x3C)[0]
opt = lfanew + 24
base = struct.unpack_from("<Q", data, opt + 24)[0]
dirs = opt + 112
lc = names["_load_config_used"] - base

delay = next(v for k, v in names.items() if k.startswith("__DELAY_IMPORT_DESCRIPTOR_")) - base
def offset(rva):
    table = lfanew + 264
    for i in range(struct.unpack_from("<H", data, lfanew + 6)[0]):
        vsize, va, rawsize, rawptr = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        if va <= rva < va + vsize:
            return rva - va + rawptr
    raise SystemExit("no section holds %x" % rva)
struct.pack_into("<II", data, dirs + 8 * 10, lc, struct.unpack_from("<I", data, offset(lc))[0])
struct.pack_into("<II", data, dirs + 8 * 13, delay, 32)
open(exe, "wb").write(data)
