// Every core path that reads an image: load checks, accessors, translations, walks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/AddressCalc.h"
#include "core/Unit_main.h"

using namespace vellumark;

// Runs one input through the header accessors, the section walk and the address conversions,
// dropping every result: only a crash or a sanitizer report counts. The 32-bit and 64-bit
// accessors both run whatever the image claims to be, so one set reads headers laid out for the
// other.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ImageBuffer buffer;
    // The image code works on a copy, because libFuzzer keeps ownership of data.
    buffer.replace(std::vector<std::uint8_t>(data, data + size));
    const ByteView mem = buffer.view();
    NullSink sink;

    (void)fieldOf(GetDOSHeader(mem), &IMAGE_DOS_HEADER::e_lfanew);
    (void)fieldOf(GetNTHeader(mem), &IMAGE_NT_HEADERS32::Signature);
    (void)fieldOf(GetNTHeader64(mem), &IMAGE_NT_HEADERS64::Signature);
    (void)fieldOf(GetOPTIONALHeader(mem), &IMAGE_OPTIONAL_HEADER32::NumberOfRvaAndSizes);
    (void)fieldOf(GetOPTIONALHeader64(mem), &IMAGE_OPTIONAL_HEADER64::SizeOfHeapCommit);
    for (int entry : {0, 1, 4, 15}) {
        (void)dataDirectoryOf(GetOPTIONALHeader(mem), entry);
        (void)dataDirectoryOf(GetOPTIONALHeader64(mem), entry);
    }
    (void)GetOS(mem, sink);
    (void)GetFileType(mem, sink);
    (void)GetEXPORTHeader(mem, sink);
    (void)GetIMPORTHeader(mem, sink);
    if (auto table = GetSECTIONHeader(mem, sink)) {
        if (auto count = fieldOf(GetFILEHeader(mem), &IMAGE_FILE_HEADER::NumberOfSections)) {
            // The second sum is 32-bit and may wrap: 0xFFFFF000 plus a size of 0x2000 asks for RVA
            // 0x1000.
            forEachSection(mem, *table, *count, [&](const IMAGE_SECTION_HEADER& sec) {
                (void)RVAToFOffset(mem, sink, sec.VirtualAddress);
                (void)RVAToFOffset(mem, sink, sec.VirtualAddress + sec.Misc.VirtualSize);
                return false;
            });
        }
    }
    // The largest probe also takes the VA past 32 bits: 0x400000 + 0xFFFFFFFF is 0x1003FFFFF.
    for (std::uint32_t probe : {0u, 0x1000u, 0x400u, 0xFFFFFFFFu}) {
        (void)RVAToFOffset(mem, sink, probe);
        (void)calcFromRva(mem, probe);
        (void)calcFromOffset(mem, probe);
        (void)calcFromVa(mem, 0x400000ULL + probe);
    }
    return 0;
}
