// Every core path that reads an image: load checks, accessors, translations, walks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/AddressCalc.h"
#include "core/CertificateDump.h"
#include "core/RelocListing.h"
#include "core/Unit_main.h"

using namespace vellumark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ImageBuffer buffer;
    buffer.replace(std::vector<std::uint8_t>(data, data + size));
    const ByteView mem = buffer.view();
    NullSink sink;

    (void)GetDOSHeader(mem);
    (void)GetNTHeader(mem);
    (void)GetNTHeader64(mem);
    (void)GetOPTIONALHeader64(mem);
    (void)GetOS(mem, sink);
    (void)GetFileType(mem, sink);
    (void)GetEXPORTHeader(mem, sink);
    (void)GetIMPORTHeader(mem, sink);
    if (auto table = GetSECTIONHeader(mem, sink)) {
        if (auto file = GetFILEHeader(mem)) {
            forEachSection(mem, *table, file->NumberOfSections, [&](const IMAGE_SECTION_HEADER& sec) {
                (void)RVAToFOffset(mem, sink, sec.VirtualAddress);
                (void)RVAToFOffset(mem, sink, sec.VirtualAddress + sec.Misc.VirtualSize);
                return false;
            });
        }
    }
    for (std::uint32_t probe : {0u, 0x1000u, 0x400u, 0xFFFFFFFFu}) {
        (void)RVAToFOffset(mem, sink, probe);
        (void)calcFromRva(mem, probe);
        (void)calcFromOffset(mem, probe);
        (void)calcFromVa(mem, 0x400000ULL + probe);
    }
    (void)buildRelocListing(mem, sink);
    const CertificateDump dump = buildCertificateDump(mem, sink);
    if (dump.size() > 0)
        (void)dump.line(dump.size() - 1);
    return 0;
}
