#!/bin/sh
# Rebuilds the two sample binaries with Debian's mingw-w64 cross compilers.
set -e
cd "$(dirname "$0")"
i686-w64-mingw32-gcc -Os -s -o hello32.exe hello.c -luser32
x86_64-w64-mingw32-gcc -Os -s -o hello64.exe hello.c -luser32
x86_64-w64-mingw32-gcc -Os -s -shared -o hello64.dll hello.c -luser32
# Delay-loaded imports: import libraries made by dlltool, then entry 13 set.
tmp=$(mktemp -d)
for arch in i686 x86_64; do
    bits=$([ $arch = i686 ] && echo 32 || echo 64)
    for lib in user32 ws2_32; do
        $arch-w64-mingw32-dlltool -k --input-def delay_${lib}_$bits.def --output-delaylib "$tmp/lib${lib}_delay.a"
    done
    $arch-w64-mingw32-gcc -Os -s -o delay$bits.exe delay.c -L"$tmp" -luser32_delay -lws2_32_delay
    /usr/bin/python3 set_delay_directory.py delay$bits.exe USER32.dll WS2_32.dll
done
rm -r "$tmp"
