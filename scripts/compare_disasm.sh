#!/usr/bin/env bash
# Compares the disassembly Vellumark shows with the mingw objdump's, instruction
# by instruction, at the entry point and every export of the mingw samples:
# the same instruction boundaries and mnemonics are expected; operand syntax
# is not compared, and the mnemonics that differ are listed.
# Usage: compare_disasm.sh [BUILD_DIR] [COUNT]   (reference tools: Debian's
# binutils-mingw-w64-x86-64 and binutils-mingw-w64-i686)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
count=${2:-40}
dump=$build/tests/vellumark_disasm_dump
[ -x "$dump" ] || { echo "build vellumark_disasm_dump first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

total=0 same=0 starts=0 failed=0
: > "$work/diffs"
for file in "$root"/tests/data/*.exe "$root"/tests/data/*.dll; do
  case $(file -b "$file") in
    *x86-64*) objdump=x86_64-w64-mingw32-objdump ;;
    *Intel\ 80386*|*Intel\ i386*) objdump=i686-w64-mingw32-objdump ;;
    *) continue ;;
  esac
  base=$("$objdump" -p "$file" | awk '/^ImageBase/ {print $2}')
  "$dump" "$file" --starts > "$work/starts" || continue
  while read -r rva name; do
    starts=$((starts + 1))
    va=$(printf '%x' $((0x$base + 0x$rva)))
    "$dump" "$file" "$rva" "$count" | awk -F'\t' '{print $1 "\t" $2}' > "$work/ours"
    # objdump: "  va:<TAB>bytes<TAB>mnemonic operands"; continuation lines hold bytes only.
    "$objdump" -d -M intel --start-address=0x$va --stop-address=$(printf '0x%x' $((0x$va + 16 * count))) "$file" |
      awk -F'\t' '/^ *[0-9a-f]+:\t/ && NF >= 3 { sub(/^ */, "", $1); sub(/:$/, "", $1); split($3, w, " ");
                   m = w[1]; if (m ~ /^(rep|repz|repnz|lock|bnd|notrack|data16|cs|ds|es|ss|fs|gs)$/ && w[2] != "") m = m " " w[2];
                   print $1 "\t" m }' | head -n "$count" > "$work/theirs"
    n=$(wc -l < "$work/ours")
    if ! paste "$work/ours" "$work/theirs" | awk -F'\t' -v f="$(basename "$file")" -v s="$name" '
        { if ($1 != $3) { printf "%s %s: boundary differs at %s (objdump %s)\n", f, s, $1, $3; bad = 1; exit 1 }
          if ($2 != $4) print "MNEMONIC\t" $2 "\t" $4 >> "'"$work/diffs"'"; else same++ }
        END { exit bad }'; then
      failed=$((failed + 1))
    fi
    total=$((total + n))
  done < "$work/starts"
done
mismatched=$(grep -c '^MNEMONIC' "$work/diffs" || true)
echo "start points: $starts, instructions: $total, boundaries differing at: $failed start points, mnemonics differing: $mismatched"
if [ "$mismatched" -gt 0 ]; then
  echo "mnemonic pairs that differ (ours, objdump's, how often):"
  grep '^MNEMONIC' "$work/diffs" | cut -f2,3 | sort | uniq -c | sort -rn
fi
[ "$failed" -eq 0 ]
