// Prints the disassembly the window shows, for scripts/compare_disasm.sh:
//   vellumark_disasm_dump FILE --starts         entry point and exports, "RVA name" a line
//   vellumark_disasm_dump FILE RVA COUNT        "VA<TAB>mnemonic<TAB>operands<TAB>comment" a line
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/analysis/CodeAnnotation.h"
#include "core/image/ImageLayout.h"
#include "core/text/HexFormat.h"
#include "disasm/CodeWalk.h"
#include "disasm/Disassembler.h"

using namespace vellumark;

// Loads a file whole, wraps it in an ImageLayout and a CodeAnnotator, and then runs one of two
// modes over that annotator. With --starts it lists named code addresses; otherwise it finds the
// code region holding the given RVA and streams decoded instructions from there. The exit code
// tells the caller why nothing was printed: 2 for missing arguments, 3 when there is no
// architecture to decode for, 4 when the RVA does not parse or lies in no code region.
int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::shared_ptr<std::uint8_t[]> owner(new std::uint8_t[bytes.size()]);
    std::memcpy(owner.get(), bytes.data(), bytes.size());
    const auto layout = std::make_shared<const ImageLayout>(owner, bytes.size());
    const CodeAnnotator annotator(layout);
    if (!annotator.arch())
        return 3;
    // Tested before the four-argument check, because this mode takes no COUNT.
    if (std::strcmp(argv[2], "--starts") == 0) {
        if (annotator.entryPoint() && *annotator.entryPoint() != 0)
            std::printf("%s AddressOfEntryPoint\n", formatHex(*annotator.entryPoint(), 8).c_str());
        for (const std::uint32_t rva : annotator.codeStarts()) {
            const std::string name = annotator.nameAt(rva);
            // The entry point already has its line above; rfind with position 0 is a prefix test,
            // so names that merely begin with AddressOfCallBacks are dropped too.
            if (!name.empty() && name != "AddressOfEntryPoint" && name.rfind("AddressOfCallBacks", 0) != 0)
                std::printf("%s %s\n", formatHex(rva, 8).c_str(), name.c_str());
        }
        return 0;
    }
    if (argc < 4)
        return 2;
    const auto rva = parseHex32(argv[2]);
    const auto count = std::stoul(argv[3]);
    const auto region = rva ? codeRegionAt(annotator.image(), *rva) : std::nullopt;
    if (!region)
        return 4;
    Disassembler d(*annotator.arch());
    const auto span = *region->bytes.span(0, region->bytes.size());
    const std::uint64_t va = annotator.imageBase() + region->rva;
    unsigned long n = 0;
    // The region may begin before the requested RVA, so bytes and address advance by the same
    // distance: region 0x1000 and RVA 0x1010 skip 0x10 in both.
    d.decodeAll(span.subspan(*rva - region->rva), va + (*rva - region->rva), [&](const Instruction& insn) {
        std::printf("%llx\t%s\t%s\t%s\n", static_cast<unsigned long long>(insn.address), insn.mnemonic.c_str(),
                    insn.operands.c_str(), annotator.comment(insn).c_str());
        return ++n < count;
    });
    return 0;
}
