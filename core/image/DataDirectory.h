#pragma once
// The data directory entries, and following their RVAs through one fill of a view.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/image/ByteView.h"
#include "core/text/MessageSink.h"
#include "core/image/Unit_main.h"

namespace vellumark {

inline constexpr int kExportDirectory = 0;
inline constexpr int kImportDirectory = 1;
inline constexpr int kSecurityDirectory = 4;
inline constexpr int kBaseRelocDirectory = 5;

// What data directory entry `entry` (0 to 15) holds, as the directory view's
// row describes it; empty for an entry out of range. Entry 2's text ends in a
// blank, as the view has always shown it.
const char* directoryDescription(int entry);

// Entry `index` of the layout's optional header, each field only where its
// own bytes lie in the buffer; neither for an unknown layout.
DataDirectoryEntry dataDirectoryEntry(ByteView mem, Platform platform, int index);

// What a press of the button beside directory `index` (export, import,
// base relocations, certificate table) finds in the buffer now: the box to
// show, or nothing when the directory's view opens. Our choice: an entry
// that does not lie in the buffer shows "err" for every button.
std::optional<std::string> directoryButtonCheck(ByteView mem, Platform platform, int index);

// The section table as one fill sees it, read once, translating RVAs by the
// same rule as RVAToFOffset: the first section whose virtual range holds the
// RVA, its offset at most the buffer's size.
class RvaTranslator {
public:
    RvaTranslator(ByteView mem, Platform platform);
    RvaResult translate(std::uint32_t rva) const;
    // The first section in table order whose virtual range holds rva; null when none does.
    const IMAGE_SECTION_HEADER* sectionHolding(std::uint32_t rva) const;
    // The offset; nothing after showing "物理地址超出范围" or "虚拟地址超出范围".
    std::optional<std::uint32_t> offsetOf(std::uint32_t rva, MessageSink& sink) const;
    // The headers that lie wholly inside the buffer, in table order.
    const std::vector<IMAGE_SECTION_HEADER>& sections() const { return m_tables->sections; }

private:
    // From `start` up to the next segment's start, the first section in table
    // order that holds an RVA there (kNone: no section). A file may hold
    // 65535 sections: a lookup must not scan them all for every RVA.
    struct Segment {
        std::uint32_t start;
        std::uint32_t section;
    };
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    // Shared by every copy: a table of 65535 sections is read and sorted
    // once, however often a walk's result keeps the translator.
    struct Tables {
        std::vector<IMAGE_SECTION_HEADER> sections;
        std::vector<Segment> segments;
    };
    std::shared_ptr<const Tables> m_tables;
    std::uint64_t m_size = 0;
};

// Passes each distinct message on once, in the order of first occurrence, so
// that a walk over a damaged table shows one box per kind of failure and not
// one per entry. "不支持的系统" is passed on every time: each evaluation of
// the tag shows it.
class DistinctMessages final : public MessageSink {
public:
    explicit DistinctMessages(MessageSink& out) : m_out(out) {}
    void message(const std::string& text) override;
    void errorReport(const std::string& text) override { m_out.errorReport(text); }

private:
    MessageSink& m_out;
    std::vector<std::string> m_shown;
};

} // namespace vellumark
