#!/usr/bin/env python3
"""Writes the window icon as raw pixels, one file per size, from the
launcher's 256 px PNG: resources/images/vellumark-<N>.rgba, N x N pixels of
premultiplied RGBA bytes. The program builds its window icon straight over
these bytes, stored uncompressed in the binary: no image reader (which would
first look through every image-format plugin), no decoding, no copy.

Run it again whenever packaging/vellumark.png changes."""
import os
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace:
        sys.exit(f"{path}: expected 8-bit RGBA, not interlaced")
    raw, stride, bpp = zlib.decompress(idat), width * 4, 4
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(line)
        prev = line
    return width, height, rows


def scaled(width, height, rows, size):
    """Box filter over premultiplied colour, so edges do not darken."""
    out = bytearray()
    for y in range(size):
        y0, y1 = y * height // size, (y + 1) * height // size
        for x in range(size):
            x0, x1 = x * width // size, (x + 1) * width // size
            r = g = b = a = 0
            for sy in range(y0, y1):
                line = rows[sy]
                for sx in range(x0, x1):
                    pr, pg, pb, pa = line[sx * 4:sx * 4 + 4]
                    r += pr * pa
                    g += pg * pa
                    b += pb * pa
                    a += pa
            n = (y1 - y0) * (x1 - x0)
            # Premultiplied: each colour is its average weighted by alpha.
            out += bytes((round(r / 255 / n), round(g / 255 / n), round(b / 255 / n), round(a / n)))
    return bytes(out)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    width, height, rows = read_png(os.path.join(root, "packaging", "vellumark.png"))
    for size in SIZES:
        with open(os.path.join(root, "resources", "images", f"vellumark-{size}.rgba"), "wb") as f:
            f.write(scaled(width, height, rows, size))


if __name__ == "__main__":
    main()
