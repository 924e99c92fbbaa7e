#!/usr/bin/env bash
# Reports over a folder of real PE files: files per second of
# `vellumark --report --format jsonl` (one job and two) beside readpe's JSON
# output (Debian's pev) and python3-pefile's dump_dict(), in the same run, on
# the same files, with the facts (JSON leaf values) each gives per file.
#
# Usage: bench_report.sh [DIR]
#   DIR  a folder of PE files (default: the 64-bit Windows DLLs of Debian's
#        libwine package, downloaded and unpacked into /tmp, never installed)
# Builds vellumark in Release in build-bench. Times are wall-clock and CPU
# (user + system, children included); on a shared machine read the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh pev python3-pefile rapidjson-dev bc

dir=${1:-}
if [ -z "$dir" ]; then
  dir=/tmp/vellumark-bench-libwine/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
  if [ ! -d "$dir" ]; then
    work=$(mktemp -d)
    (cd "$work" && apt-get download libwine >/dev/null)
    dpkg-deb -x "$work"/libwine_*.deb /tmp/vellumark-bench-libwine
    rm -rf "$work"
  fi
fi

# The same Release tree as bench.sh, configured the same way: through ccache
# when it is there (a fresh machine may lack it).
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build build-bench -j2 --target vellumark >/dev/null
vellumark=$root/build-bench/app/vellumark

list=$(mktemp)
out=$(mktemp -d)
trap 'rm -rf "$list" "$out"' EXIT
find "$dir" -maxdepth 1 -type f -name '*.dll' | LC_ALL=C sort > "$list"
files=$(wc -l < "$list")
bytes=$(xargs -d '\n' cat < "$list" | wc -c)
[ "$files" -ge 500 ] || echo "warning: only $files files (the comparison wants at least 500)" >&2
# Warm the page cache, so that every tool reads from memory.
xargs -d '\n' cat < "$list" > /dev/null

# One command, timed: "wall cpu" in seconds.
timed() {
  local start end t0 t1 me=$BASHPID
  t0=$(awk '{print $14 + $15 + $16 + $17}' /proc/$me/stat)
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  # CPU of this shell's finished children (utime/stime/cutime/cstime, in clock ticks).
  t1=$(awk '{print $14 + $15 + $16 + $17}' /proc/$me/stat)
  echo "$(echo "$end - $start" | bc -l) $(echo "($t1 - $t0) / $(getconf CLK_TCK)" | bc -l)"
}

run_vellumark() { xargs -d '\n' "$vellumark" --report --format jsonl --jobs "$1" < "$list" > "$out/vellumark$1.jsonl" || [ $? -le 1 ]; }
run_readpe() { while IFS= read -r f; do readpe -A -f json "$f" || true; printf '\n\x1e\n'; done < "$list" > "$out/readpe.json" 2>/dev/null; }
run_pefile() {
  /usr/bin/python3 - "$list" > "$out/pefile.jsonl" <<'PY'
import json, sys
import pefile

def plain(v):
    if isinstance(v, dict):
        return {str(k): plain(x) for k, x in v.items()}
    if isinstance(v, (list, tuple)):
        return [plain(x) for x in v]
    if isinstance(v, bytes):
        return v.decode("latin-1")
    return v

for path in open(sys.argv[1]).read().splitlines():
    try:
        pe = pefile.PE(path)
        print(json.dumps(plain(pe.dump_dict()), default=str))
    except Exception as e:
        print(json.dumps({"error": str(e)}))
PY
}

v1=$(timed run_vellumark 1)
v2=$(timed run_vellumark 2)
rp=$(timed run_readpe)
pf=$(timed run_pefile)

# Facts per file: the leaf values of each tool's JSON, averaged.
facts=$(/usr/bin/python3 - "$out" <<'PY'
import json, sys
def leaves(v):
    if isinstance(v, dict):
        return sum(leaves(x) for x in v.values())
    if isinstance(v, list):
        return sum(leaves(x) for x in v)
    return 1
d = sys.argv[1]
v = [json.loads(l) for l in open(d + "/vellumark1.jsonl") if l.strip()]
p = [json.loads(l) for l in open(d + "/pefile.jsonl") if l.strip()]
r = []
for chunk in open(d + "/readpe.json", errors="replace").read().split("\n\x1e\n"):
    if chunk.strip():
        try:
            r.append(json.loads(chunk))
        except json.JSONDecodeError:
            r.append({})
avg = lambda xs: sum(leaves(x) for x in xs) / max(len(xs), 1)
print(f"{avg(v):.0f} {avg(r):.0f} {avg(p):.0f}")
PY
)
read -r fv fr fp <<< "$facts"
cmp -s "$out/vellumark1.jsonl" "$out/vellumark2.jsonl" && same=yes || same=NO

rate() { echo "$files / $1" | bc -l; }
row() { # name wall cpu facts
  printf '| %s | %.2f s | %.1f | %.2f s | %.1f | %s |\n' "$1" "$2" "$(rate "$2")" "$3" "$(rate "$3")" "$4"
}
echo "$files files, $((bytes / 1048576)) MiB, from $dir"
echo
echo "| Tool | Wall | Files/s (wall) | CPU | Files/s (CPU) | Facts per file |"
echo "|---|---|---|---|---|---|"
read -r w c <<< "$v1"; row "vellumark --report --format jsonl --jobs 1" "$w" "$c" "$fv"; v1w=$w; v1c=$c
read -r w c <<< "$v2"; row "vellumark --report --format jsonl --jobs 2" "$w" "$c" "$fv"; v2w=$w
read -r w c <<< "$rp"; row "readpe -A -f json (pev), one process per file" "$w" "$c" "$fr"; rpw=$w; rpc=$c
read -r w c <<< "$pf"; row "python3-pefile PE() + dump_dict() + json.dumps" "$w" "$c" "$fp"; pfw=$w; pfc=$c
echo
# The command as shipped runs one job per core: two here.
printf 'vellumark (two jobs, the default here) beside readpe: %.1fx wall (goal 2x); beside pefile: %.1fx wall (goal 20x)\n' \
  "$(echo "$rpw / $v2w" | bc -l)" "$(echo "$pfw / $v2w" | bc -l)"
printf 'vellumark (one job) beside readpe: %.1fx wall, %.1fx CPU; beside pefile: %.1fx wall, %.1fx CPU\n' \
  "$(echo "$rpw / $v1w" | bc -l)" "$(echo "$rpc / $v1c" | bc -l)" "$(echo "$pfw / $v1w" | bc -l)" "$(echo "$pfc / $v1c" | bc -l)"
printf -- '--jobs 2 beside --jobs 1: %.2fx wall (goal 1.7x); output byte-identical: %s\n' "$(echo "$v1w / $v2w" | bc -l)" "$same"
