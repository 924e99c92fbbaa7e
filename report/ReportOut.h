#pragma once
// Where a report goes, event by event: JSON through RapidJSON's writer
// (compact for JSON Lines, indented for a document) or a readable text. The
// report is built once against this interface, so the three formats always
// hold the same facts.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vellumark {

class ReportOut {
public:
    virtual ~ReportOut() = default;
    virtual void beginObject() = 0;
    virtual void endObject() = 0;
    virtual void beginArray() = 0;
    virtual void endArray() = 0;
    virtual void key(std::string_view name) = 0;
    // Valid UTF-8 only: text from a file goes through utf8Text first.
    virtual void string(std::string_view utf8) = 0;
    virtual void number(std::uint64_t value) = 0;
    virtual void number(std::int64_t value) = 0;
    virtual void real(double value) = 0;
    virtual void boolean(bool value) = 0;
    // What was written so far; the report's text once its outermost value ended.
    virtual std::string& text() = 0;
};

enum class ReportFormat { Json, JsonLines, Text };

// A fresh output for one report in the given format.
std::unique_ptr<ReportOut> makeReportOut(ReportFormat format);

// `bytes` as valid UTF-8: every byte that starts no well-formed sequence
// (overlong forms, surrogates and code points past U+10FFFF included) is
// replaced by U+FFFD. `replaced` is set when any was.
std::string utf8Text(std::string_view bytes, bool& replaced);
// UTF-16 units as UTF-8, an unpaired surrogate replaced by U+FFFD; `replaced`
// is set when any was.
std::string utf8Text(std::u16string_view units, bool& replaced);
// Latin-1 bytes (a section name) as UTF-8: every byte is a character.
std::string latin1Text(std::string_view bytes);

} // namespace vellumark
