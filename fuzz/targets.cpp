// Every core path that reads an image, with a sink that shows nothing.
#include "fuzz/FuzzTargets.h"

#include <cstring>
#include <vector>

#include "core/AddressCalc.h"
#include "core/CertificateDump.h"
#include "core/DataDirectory.h"
#include "core/ExportListing.h"
#include "core/ImportListing.h"
#include "core/LoadCheck.h"
#include "core/RelocListing.h"
#include "core/Unit_main.h"

namespace vellumark::fuzz {

namespace {
ImageBuffer bufferOf(const std::uint8_t* data, std::size_t size)
{
    ImageBuffer buffer;
    buffer.replace(std::vector<std::uint8_t>(data, data + size));
    return buffer;
}
} // namespace

int load(const std::uint8_t* data, std::size_t size)
{
    const ImageBuffer buffer = bufferOf(data, size);
    NullSink sink;
    if (checkDosHeader(buffer.view()) == DosCheck::MZ)
        (void)summarise(buffer.view(), sink);
    return 0;
}

int headers(const std::uint8_t* data, std::size_t size)
{
    const ImageBuffer buffer = bufferOf(data, size);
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
            forEachSection(mem, *table, *count, [&](const IMAGE_SECTION_HEADER& sec) {
                (void)sectionNameBytes(sec);
                (void)RVAToFOffset(mem, sink, sec.VirtualAddress);
                (void)RVAToFOffset(mem, sink, sec.VirtualAddress + sec.Misc.VirtualSize);
                return false;
            });
        }
    }
    for (std::uint32_t probe : {0u, 0x1000u, 0x400u, 0xFFFFFFFFu})
        (void)RVAToFOffset(mem, sink, probe);
    return 0;
}

int directories(const std::uint8_t* data, std::size_t size)
{
    const ImageBuffer buffer = bufferOf(data, size);
    const ByteView mem = buffer.view();
    NullSink sink;
    const Platform p = evaluateTagTwice(mem, sink);
    for (int entry : {kExportDirectory, kImportDirectory, kSecurityDirectory, kBaseRelocDirectory})
        (void)directoryButtonCheck(mem, p, entry);
    // As a user picking every module in turn.
    const auto modules = importModuleNames(mem, p, sink);
    for (std::size_t i = 0; i < modules.size(); ++i)
        (void)importFunctions(mem, p, i, sink);
    (void)exportListing(mem, p, sink);
    const RelocListing relocs = buildRelocListing(buffer, sink);
    for (std::size_t i = 0; i < relocs.lines.size(); ++i)
        (void)relocs.lines.line(i);
    const CertificateDump dump = buildCertificateDump(buffer, sink);
    for (std::size_t i = 0; i < dump.size(); ++i)
        (void)dump.line(i);
    return 0;
}

int calculator(const std::uint8_t* data, std::size_t size)
{
    if (size < 16)
        return 0;
    std::uint64_t va;
    std::uint32_t rva, offset;
    std::memcpy(&va, data, 8);
    std::memcpy(&rva, data + 8, 4);
    std::memcpy(&offset, data + 12, 4);
    const ImageBuffer buffer = bufferOf(data + 16, size - 16);
    const ByteView mem = buffer.view();
    (void)calcFromVa(mem, va);
    (void)calcFromRva(mem, rva);
    (void)calcFromOffset(mem, offset);
    return 0;
}

} // namespace vellumark::fuzz
