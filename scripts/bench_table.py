#!/usr/bin/env python3
"""From Google Benchmark JSON files: the README's Performance rows (each case
beside its floor, as medians over the repetitions with the fastest and slowest
run), then every case measured."""
import json
import statistics
import sys

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}

# (row, case, floor, goal). A case or floor is a benchmark's run name, its
# time in seconds; "name@counter" takes that counter (in seconds) instead.
# A floor of None: the goal is a time. "@4KiB" rows compare two sizes.
ROWS = [
    ("Load a 300 MiB file", "BM_Load_300MiB/real_time", "BM_Load_300MiB_PageCacheFloor/real_time", "2×"),
    ("Export listing, 50,000 named exports (PE32+)", "BM_ExportListing/50000", "BM_ExportListingFloor/50000", "2×"),
    ("Import listings, 2,000 modules × 20 functions, every module picked", "BM_ImportListing/2000",
     "BM_ImportListingFloor/2000", "2×"),
    ("Relocation listing, 200,000 entries, whole text", "BM_RelocListing_200k", "BM_RelocListing_200k_Floor", "2×"),
    ("Certificate dump, 1 MiB, whole text appended in place", "BM_CertificateDump_1MiB_InPlace",
     "BM_CertificateDump_1MiB_Floor", "1.5×"),
    ("Certificate dump, 1 MiB, one `line()` per row", "BM_CertificateDump_1MiB", "BM_CertificateDump_1MiB_Floor",
     "1.5×"),
    ("Section view, 65,535 sections: FormShow and first show", "BM_SECTION_FormShowAndShow_65535",
     "BM_Section_Floor_65535", "2×"),
    ("Export view, 50,000 exports: FormShow and first show", "BM_EXPORT_FormShowAndShow_50k", "BM_Export_Floor_50k",
     "2×"),
    ("Relocation view, 200,000 entries: FormShow and first show", "BM_BASERELOC_FormShowAndShow_200k",
     "BM_Reloc_Floor", "2×"),
    ("Certificate view, 1 MiB: FormShow and first show", "BM_SECURITY_FormShowAndShow_1MiB", "BM_Certificate_Floor",
     "2×"),
    ("Resource tree, 100,000 entries", "BM_ResourceTree_100k", "BM_ResourceTree_100k_Floor", "2×"),
    ("Resource hex dump, 4 MiB entry", "BM_ResourceHexDump_4MiB", "BM_ResourceHexDump_4MiB_Floor", "2×"),
    ("Exception listing, 100,000 entries", "BM_ExceptionListing", "BM_ExceptionListingFloor", "2×"),
    ("Delay-load listings, 2,000 modules × 20 functions, every module picked", "BM_DelayImportListing",
     "BM_DelayImportListingFloor", "2×"),
    ("IAT listing, 100,000 slots", "BM_IatListing", "BM_IatListingFloor", "2×"),
    ("Bound import listing, 8,000 lines", "BM_BoundImportListing", "BM_BoundImportListingFloor", "2×"),
    ("CLR metadata root and stream headers", "BM_MetadataRootLines", "BM_MetadataRootLinesFloor", "2×"),
    ("Authenticode digest of a 300 MiB signed file, beside one OpenSSL digest call",
     "BM_AuthenticodeDigest300MiB/min_time:2.000", "BM_DigestFloor300MiB/min_time:2.000", "1.2×"),
    ("Strings scan, 300 MiB", "BM_StringScan", "BM_StringScanFloor", "2×"),
    ("Strings filter, 1,000,000 strings, plain text with case", "BM_StringFilter_Plain_Case", "BM_StringFilter_Floor",
     "2×"),
    ("Strings filter, 1,000,000 strings, plain text without case (floor: texts already in lower case)",
     "BM_StringFilter_Plain_NoCase", "BM_StringFilter_FloorLowered", "2×"),
    ("Strings window, 300 MiB file: from showing to the first rows drawn",
     "BM_StringsWindow_FirstRows_300MiB/manual_time", None, "100 ms"),
    ("File facts window, 300 MiB: the four digests, ssdeep and TLSH shown (two threads), beside the six computed "
     "one by one", "BM_FileInfo_WindowOverSixFloors/iterations:3@six_shown_s",
     "BM_FileInfo_WindowOverSixFloors/iterations:3@six_floors_s", "0.75×"),
    ("File facts window, 300 MiB: every value shown (also Authenticode, region MD5s, checksum, graph)",
     "BM_FileInfo_WindowOverSixFloors/iterations:3@all_shown_s",
     "BM_FileInfo_WindowOverSixFloors/iterations:3@six_floors_s", "–"),
    ("Entropy of every region and the graph's 512 windows, 300 MiB",
     "BM_FileInfo_EntropyOverHistogramFloor/iterations:5@map_s",
     "BM_FileInfo_EntropyOverHistogramFloor/iterations:5@histogram_s", "1.5×"),
    ("Hex view: region map of 65,535 sections, beside copying and sorting the section table",
     "BM_RegionMap_Build_65535", "BM_RegionMap_SortFloor_65535", "2×"),
    ("Hex view: find a 16-byte pattern in 300 MiB, beside `std::boyer_moore_horspool_searcher`",
     "BM_Search_16Bytes_300MiB", "BM_Search_Floor_BoyerMooreHorspool_300MiB", "1.5×"),
    ("Hex view: find a 16-byte pattern with two `??` in 300 MiB, beside the same floor",
     "BM_Search_16BytesWildcards_300MiB", "BM_Search_Floor_BoyerMooreHorspool_300MiB", "3×"),
    ("Hex view: the window built, FormShow and the bytes' first paint over 300 MiB, beside the same over 4 KiB",
     "BM_HexView_OpenAndPaint_300MiB/manual_time", "BM_HexView_OpenAndPaint_4KiB/manual_time", "1.2×"),
    ("Hex view: a jump to a far offset of 300 MiB (go-to, scroll, repaint), beside formatting the screen's rows",
     "BM_HexView_JumpAndPaint_300MiB", "BM_HexView_OneScreenFloor", "2×"),
    ("File digests: MD5, SHA-1, SHA-256 and SHA-512 of 300 MiB in one pass, beside four one-shot OpenSSL digests",
     "BM_FileDigests_OnePass/iterations:3", "BM_FileDigests_FourOneShotsFloor/iterations:3", "1.1×"),
    ("Compare: the byte runs of two 300 MiB files differing in 1,000 places, beside `memcmp` over 4 KiB blocks",
     "BM_ByteDiff_300MiB/real_time", "BM_ByteDiff_Floor_Memcmp4K_300MiB/real_time", "1.5×"),
    ("Compare: the structural tree of two files of 50,000 exports and 2,000 imported functions, beside building "
     "both files' export and import listings", "BM_CompareTree_50000Exports_2000Imports/real_time",
     "BM_CompareTree_Floor_BothListings/real_time", "2×"),
    ("Disassembly: 1 MiB of x64 code into lines (columns and comments), beside Capstone's `cs_disasm_iter` loop",
     "BM_Disasm_Lines_1MiB", "BM_Disasm_Floor_CapstoneIter_1MiB", "1.3×"),
    ("Disassembly: opening at an address of a 300 MiB file, beside a 4 KiB file", "BM_Disasm_Open_300MiB",
     "BM_Disasm_Open_4KiB", "+50 ms"),
    ("Disassembly: 查找调用 over 16 MiB of code, beside a whole decoding pass", "BM_Disasm_FindCalls_16MiB",
     "BM_Disasm_Floor_FullPass_16MiB", "1.5×"),
]


def shown(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if abs(seconds) >= scale or unit == "ns":
            value = seconds / scale
            return f"{value:.3g} {unit}" if abs(value) < 100 else f"{value:.0f} {unit}"


def load(paths):
    runs = {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("run_type") != "iteration" or b.get("error_occurred"):
                continue
            scale = UNITS.get(b.get("time_unit", "ns"), 1e-9)
            runs.setdefault(b["run_name"], []).append(b["real_time"] * scale)
            for key, value in b.items():
                if key.endswith("_s") and isinstance(value, (int, float)):
                    runs.setdefault(b["run_name"] + "@" + key, []).append(float(value))
    return runs


def spread(times):
    return f"{shown(statistics.median(times))} ({shown(min(times))}–{shown(max(times))})"


def main(paths):
    runs = load(paths)
    print("| Case | Time: median (fastest–slowest) | Floor: median (fastest–slowest) | Ratio of medians | Goal |")
    print("|---|---|---|---|---|")
    for row, case, floor, goal in ROWS:
        if case not in runs or (floor is not None and floor not in runs):
            continue
        if floor is None:
            print(f"| {row} | {spread(runs[case])} | — | — | {goal} |")
            continue
        c, f = statistics.median(runs[case]), statistics.median(runs[floor])
        ratio = f"{shown(c - f)}" if goal.startswith("+") else f"{c / f:.2f}×"
        print(f"| {row} | {spread(runs[case])} | {spread(runs[floor])} | {ratio} | {goal} |")
    print()
    print("| Every case | Median | Fastest – slowest | Runs |")
    print("|---|---|---|---|")
    for name, times in sorted(runs.items()):
        print(f"| {name} | {shown(statistics.median(times))} | {shown(min(times))} – {shown(max(times))} | {len(times)} |")


if __name__ == "__main__":
    main(sys.argv[1:])
