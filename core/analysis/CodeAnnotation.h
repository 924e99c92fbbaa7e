#pragma once
// What the image says about decoded code: the import a call goes through,
// the export, entry point or TLS callback a branch reaches, and the section
// and string a memory operand points at. It takes instructions as facts and
// knows nothing of the library that decoded them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/analysis/Instruction.h"
#include "core/image/ByteView.h"
#include "core/image/ImageLayout.h"

namespace vellumark {

// The bytes a disassembly walks through: the raw data of the section that
// holds an RVA by the loader's rule (or the header region), cut at the
// buffer's end.
struct CodeRegion {
    // Where the region starts.
    std::uint32_t rva = 0;
    ByteView bytes;
    // The section's name bytes; empty for the header region.
    std::string name;
};

// Nothing when rva has no file offset by the loader's rule.
std::optional<CodeRegion> codeRegionAt(const LoaderImage& image, std::uint32_t rva);
// The first section in table order that holds code (IMAGE_SCN_CNT_CODE or
// IMAGE_SCN_MEM_EXECUTE) and has raw data in the file; nothing when none does.
std::optional<std::uint32_t> firstCodeSection(const LoaderImage& image);

class CodeAnnotator {
public:
    // Reads the import, delay-load import, export, TLS and exception tables of
    // the layout once; what could not be read is said in problems().
    explicit CodeAnnotator(std::shared_ptr<const ImageLayout> layout);

    const ImageLayout& layout() const { return *m_layout; }
    const LoaderImage& image() const { return m_layout->loader(); }
    // By Machine; nothing for a machine that is not disassembled or not in the file.
    std::optional<CodeArch> arch() const { return m_arch; }
    // AddressOfEntryPoint as stored; nothing when its bytes are not in the file.
    std::optional<std::uint32_t> entryPoint() const { return m_entryPoint; }
    // ImageBase, 0 when it is not in the file.
    std::uint64_t imageBase() const { return m_imageBase; }
    std::optional<std::uint32_t> rvaOf(std::uint64_t va) const;

    // The comment of one instruction; empty when the image says nothing about it.
    std::string comment(const Instruction& insn) const;
    void appendComment(const Instruction& insn, std::string& out) const;

    // "module!function" or "module!@ordinal" of the IAT or delay-load IAT
    // slot at rva; null when no descriptor puts an import there.
    const std::string* importAt(std::uint32_t rva) const;
    // The IAT slot an instruction reads through; nothing when it reads none.
    std::optional<std::uint32_t> slotOf(const Instruction& insn) const;
    // The export's name (or "@ordinal"), "AddressOfEntryPoint" or
    // "AddressOfCallBacks[n]" at rva; empty when none is there.
    std::string nameAt(std::uint32_t rva) const;

    // RVAs known to start code (the entry point, exports, TLS callbacks,
    // exception entries' BeginAddress), sorted and unique: the safe places
    // to decode from when going backwards.
    const std::vector<std::uint32_t>& codeStarts() const { return m_codeStarts; }
    const std::vector<std::string>& problems() const { return m_problems; }

private:
    void readImports();
    void readDelayImports();
    // Names the slots from firstSlot on, entry by entry of `lookup` up to its
    // zero; hintNameRva(entry, target) finds a named entry's IMAGE_IMPORT_BY_NAME.
    // False once the names are full.
    template <class HintNameRva>
    bool nameSlots(ByteView lookup, std::uint32_t firstSlot, const std::string& module, HintNameRva hintNameRva);
    bool importsFull();
    void readExports();
    void readTlsCallbacks();
    void readExceptionStarts();
    void appendTarget(std::uint32_t rva, bool quote, std::string& out) const;

    std::shared_ptr<const ImageLayout> m_layout;
    std::optional<CodeArch> m_arch;
    std::optional<std::uint32_t> m_entryPoint;
    std::uint64_t m_imageBase = 0;
    std::unordered_map<std::uint32_t, std::string> m_imports;
    std::unordered_map<std::uint32_t, std::string> m_names;
    std::vector<std::uint32_t> m_codeStarts;
    std::vector<std::string> m_problems;
};

// One line's columns: VA ("%8.8X", PE32+ "%16.16X"), the bytes in hex (up to
// 10, then "…"), mnemonic, operands and the comment.
struct CodeColumns {
    std::string va, bytes, mnemonic, operands, comment;
};
void makeColumns(const Instruction& insn, const CodeAnnotator& annotator, int vaDigits, CodeColumns& out);

// Up to 64 characters of the ASCII or UTF-16LE string at the start of bytes,
// quoted ("..." or L"..."), control characters escaped; empty when fewer
// than 4 printable characters start there.
std::string quotedStringAt(ByteView bytes);

} // namespace vellumark
