#!/usr/bin/env python3
"""GNU ld links delay-load descriptors but leaves data directory entry 13 at 0:
find the descriptors of the given modules and point the entry at them."""
import struct
import sys

import pefile

path, modules = sys.argv[1], sys.argv[2:]
pe = pefile.PE(path)
data = bytearray(pe.__data__)
found = []
for module in modules:
    name_rva = pe.get_rva_from_offset(data.find(module.encode() + b"\0"))
    for off in range(0, len(data) - 32, 4):
        if struct.unpack_from("<II", data, off) == (1, name_rva):
            found.append(pe.get_rva_from_offset(off))
            break
found.sort()
assert found and all(rva == found[0] + 32 * i for i, rva in enumerate(found)), found
entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[13].get_file_offset()
pe.close()
struct.pack_into("<II", data, entry, found[0], 32 * len(found))
open(path, "wb").write(data)
