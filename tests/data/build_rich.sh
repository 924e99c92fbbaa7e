#!/bin/sh
# Rebuilds rich64.exe with Debian's mingw-w64: resources (version, strings,
# manifest, icon), a CodeView debug entry, TLS callbacks, unwind data, a load
# configuration and a delay-loaded MessageBoxA. ld fills neither the load
# configuration entry nor the delay-load one: patch_directories.py points them
# at the linker's symbols.
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
x86_64-w64-mingw32-windres rich.rc -O coff -o "$tmp/rich.res.o"
printf 'LIBRARY user32.dll\nEXPORTS\nMessageBoxA\n' > "$tmp/user32.def"
x86_64-w64-mingw32-dlltool --input-def "$tmp/user32.def" --output-delaylib "$tmp/libdelayuser32.a"
flags="-Os rich.c $tmp/rich.res.o -L$tmp -ldelayuser32 -Wl,--build-id -Wl,--no-insert-timestamp"
x86_64-w64-mingw32-gcc $flags -o "$tmp/symbols.exe"
x86_64-w64-mingw32-nm "$tmp/symbols.exe" > "$tmp/symbols.txt"
x86_64-w64-mingw32-gcc $flags -s -o rich64.exe
python3 patch_directories.py rich64.exe "$tmp/symbols.txt"
