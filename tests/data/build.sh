#!/bin/sh
# Rebuilds the sample binaries with Debian's mingw-w64 cross compilers.
set -e
cd "$(dirname "$0")"
i686-w64-mingw32-gcc -Os -s -o hello32.exe hello.c -luser32
x86_64-w64-mingw32-gcc -Os -s -o hello64.exe hello.c -luser32
x86_64-w64-mingw32-gcc -Os -s -shared -o hello64.dll hello.c -luser32
# The resource sample: icon, cursor, bitmap, manifest, strings, data and
# version information in two languages.
python3 make_images.py
x86_64-w64-mingw32-windres -c 65001 resources.rc -O coff -o resources.o
x86_64-w64-mingw32-gcc -Os -s -o resources64.exe hello.c resources.o -luser32
rm resources.o
