#!/bin/sh
# Rebuilds the sample binaries with Debian's mingw-w64 cross compilers.
set -e
cd "$(dirname "$0")"
i686-w64-mingw32-gcc -Os -s -o hello32.exe hello.c -luser32
x86_64-w64-mingw32-gcc -Os -s -o hello64.exe hello.c -luser32
x86_64-w64-mingw32-gcc -Os -s -shared -o hello64.dll hello.c -luser32
# The same with a CodeView (RSDS) debug entry; the PDB itself is not kept.
x86_64-w64-mingw32-gcc -Os -s -o hello64_debug.exe hello.c -luser32 -Wl,--pdb=hello64_debug.pdb
rm -f hello64_debug.pdb
# The same programs with a bound import directory written into their headers.
python3 bind.py hello32.exe hello32_bound.exe
python3 bind.py hello64.exe hello64_bound.exe
# Two images with a load configuration of the full current layout.
for arch in i686:loadcfg32 x86_64:loadcfg64; do
  cc=${arch%%:*}-w64-mingw32-gcc out=${arch#*:}
  $cc -Os -s -o $out.exe loadcfg.c -Wl,-Map=$out.map
  python3 point_load_config.py $out.exe $out.map
  rm $out.map
done
# The resource sample: icon, cursor, bitmap, manifest, strings, data and
# version information in two languages.
python3 make_images.py
x86_64-w64-mingw32-windres -c 65001 resources.rc -O coff -o resources.o
x86_64-w64-mingw32-gcc -Os -s -o resources64.exe hello.c resources.o -luser32
rm resources.o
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
