#!/usr/bin/env python3
"""Points data directory entry 10 of a linked image at its _load_config_used
structure (found in the linker's map file): the GNU linker does not."""
import re
import struct
import sys

exe, map_file = sys.argv[1], sys.argv[2]
va = int(re.search(r"0x([0-9a-f]+)\s+_load_config_used\b", open(map_file).read()).group(1), 16)
data = bytearray(open(exe, "rb").read())
nt = struct.unpack_from("<I", data, 0x3C)[0]
opt = nt + 24
plus = struct.unpack_from("<H", data, opt)[0] == 0x20B
base = struct.unpack_from("<Q", data, opt + 24)[0] if plus else struct.unpack_from("<I", data, opt + 28)[0]
entry = opt + (112 if plus else 96) + 10 * 8
struct.pack_into("<II", data, entry, va - base, 0x140 if plus else 0xC0)
open(exe, "wb").write(data)
