/*
 * Writes report events either as JSON, by handing them to RapidJSON, or as indented text, and
 * turns raw text into UTF-8 for them. The JSON side leaves nesting and commas to the library. The
 * text side keeps its own stack of open objects and arrays, holds a key until its value arrives,
 * and remembers the last line so that a hex twin can replace it. Calls must therefore come in
 * document order: a key, then its value, with each begin matched by an end.
 */
#include "report/ReportOut.h"

#include "core/text/Utf8.h"

#include <cstdio>
#include <vector>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/directories/ResourcePreview.h"

namespace vellumark {

namespace {

// RapidJSON's writer over a string buffer; Writer for JSON Lines, PrettyWriter
// for a document.
template <class W>
class JsonOut final : public ReportOut {
public:
    JsonOut() : m_writer(m_buffer) {}
    void beginObject() override { m_writer.StartObject(); }
    void endObject() override { m_writer.EndObject(); }
    void beginArray() override { m_writer.StartArray(); }
    void endArray() override { m_writer.EndArray(); }
    void key(std::string_view name) override { m_writer.Key(name.data(), size(name)); }
    void string(std::string_view utf8) override { m_writer.String(utf8.data(), size(utf8)); }
    void number(std::uint64_t value) override { m_writer.Uint64(value); }
    void number(std::int64_t value) override { m_writer.Int64(value); }
    void real(double value) override { m_writer.Double(value); }
    void boolean(bool value) override { m_writer.Bool(value); }
    std::string& text() override
    {
        // Copies the buffer afresh on each call, so changes made to the returned string do not
        // reach the writer and are lost at the next call.
        m_text.assign(m_buffer.GetString(), m_buffer.GetSize());
        return m_text;
    }

private:
    // Lengths are passed explicitly because a string_view need not end in a zero byte.
    static rapidjson::SizeType size(std::string_view s) { return static_cast<rapidjson::SizeType>(s.size()); }
    // Must stay declared before m_writer, whose constructor takes it: members are built in the
    // order of declaration.
    rapidjson::StringBuffer m_buffer;
    W m_writer;
    std::string m_text;
};

// One fact per line, "key: value", nested parts indented by two spaces and
// array items marked "- ". A number followed by its "_hex" twin shows as
// "key: 0x00001000 (4096)".
class TextOut final : public ReportOut {
public:
    void beginObject() override { open(false); }
    void endObject() override { close(); }
    void beginArray() override { open(true); }
    void endArray() override { close(); }
    // A "_hex" key is swallowed only when the scalar just written was a number under the same name
    // without the suffix. It then leaves its target in m_hexFor, and the string that follows
    // rewrites that line. Otherwise the name is held in m_key for the next value.
    void key(std::string_view name) override
    {
        if (name.size() > 4 && name.substr(name.size() - 4) == "_hex" && m_lastKey == name.substr(0, name.size() - 4) &&
            !m_lastNumber.empty()) {
            m_hexFor = m_lastKey;
            return;
        }
        m_hexFor.clear();
        m_key = std::string(name);
    }
    void string(std::string_view utf8) override
    {
        if (!m_hexFor.empty()) {
            // "key: 4096" becomes "key: 0x00001000 (4096)".
            m_text.resize(m_lastLineStart);
            // Reuses the saved indent instead of calling indent() again: that call uses up the "-
            // " mark of an array item, so a second one would lose it. The "0x" is added here, so
            // the string must hold the bare digits.
            m_text += m_lastIndent + m_hexFor + ": 0x" + std::string(utf8) + " (" + m_lastNumber + ")\n";
            m_hexFor.clear();
            m_lastNumber.clear();
            return;
        }
        std::string shown;
        shown.reserve(utf8.size());
        for (char c : utf8) {
            // Without the cast, bytes from 0x80 up would be negative where char is signed, pass
            // for control characters and break UTF-8 text.
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F) {
                char esc[8];
                // Keeps one fact on one line: a newline in a value shows as \x0A.
                std::snprintf(esc, sizeof esc, "\\x%02X", u);
                shown += esc;
            } else {
                shown.push_back(c);
            }
        }
        scalar(shown, false);
    }
    void number(std::uint64_t value) override { scalar(std::to_string(value), true); }
    void number(std::int64_t value) override { scalar(std::to_string(value), true); }
    void real(double value) override
    {
        char b[32];
        std::snprintf(b, sizeof b, "%.6f", value);
        // Passed as not a number, so a "_hex" key after it is not folded into its line.
        scalar(b, false);
    }
    void boolean(bool value) override { scalar(value ? "true" : "false", false); }
    std::string& text() override { return m_text; }

private:
    struct Level {
        bool array;
        bool empty = true;
    };

    // Writes one whole line and records its start, indent, key and number for a possible hex twin.
    // A value that is not a number clears m_lastNumber, which rules out folding.
    void scalar(const std::string& value, bool isNumber)
    {
        const std::string k = takeKey();
        m_lastLineStart = m_text.size();
        m_lastIndent = indent();
        m_text += m_lastIndent;
        if (!k.empty())
            m_text += k + ": ";
        m_text += value;
        m_text.push_back('\n');
        m_lastKey = k;
        m_lastNumber = isNumber ? value : std::string();
    }
    std::string takeKey()
    {
        std::string k = std::move(m_key);
        // A moved-from string has no specified content; clearing it makes sure that a key labels
        // one value only.
        m_key.clear();
        return k;
    }
    // Call it once for each line written, since it also uses up the pending item mark. The
    // outermost level adds no indent. In an object inside an array inside the root object, the
    // depth is 2: the first line starts with two spaces and "- ", later ones with four spaces.
    std::string indent()
    {
        std::string s;
        const std::size_t depth = m_levels.empty() ? 0 : m_levels.size() - 1;
        for (std::size_t i = 0; i < depth; ++i)
            s += "  ";
        if (!m_levels.empty() && m_levels.back().array) {
            // An item of an array: "- " in place of the last level's indent.
            if (s.size() >= 2)
                s.resize(s.size() - 2);
            s += "- ";
            m_pendingItem = false;
        } else if (m_pendingItem && s.size() >= 2) {
            // The first key of an object that is an array item.
            s.resize(s.size() - 2);
            s += "- ";
            m_pendingItem = false;
        }
        if (!m_levels.empty())
            m_levels.back().empty = false;
        return s;
    }
    // The key's line is written before the new level is pushed, so it stands at the parent's
    // depth. Clearing m_lastNumber keeps a number before the nested part from pairing with a key
    // inside it.
    void open(bool array)
    {
        const std::string k = takeKey();
        const bool inArray = !m_levels.empty() && m_levels.back().array;
        if (!m_levels.empty())
            m_levels.back().empty = false;
        if (!k.empty()) {
            m_text.append(indent());
            m_text += k + ":\n";
        } else if (inArray && !array) {
            // The object's first line carries the item's mark.
            m_pendingItem = true;
        }
        m_levels.push_back({array});
        m_lastNumber.clear();
    }
    void close()
    {
        if (!m_levels.empty())
            m_levels.pop_back();
        // An empty object in an array writes no line; dropping its mark keeps it from landing on a
        // later line.
        m_pendingItem = false;
        m_lastNumber.clear();
    }

    std::string m_text;
    std::vector<Level> m_levels;
    std::string m_key;
    std::string m_lastKey;
    std::string m_lastNumber;
    std::string m_hexFor;
    std::string m_lastIndent;
    std::size_t m_lastLineStart = 0;
    bool m_pendingItem = false;
};


constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

} // namespace

std::unique_ptr<ReportOut> makeReportOut(ReportFormat format)
{
    // Without a default case, compilers can warn when a new format is not handled; the return
    // below still covers every path.
    switch (format) {
    case ReportFormat::Json:
        return std::make_unique<JsonOut<rapidjson::PrettyWriter<rapidjson::StringBuffer>>>();
    case ReportFormat::JsonLines:
        return std::make_unique<JsonOut<rapidjson::Writer<rapidjson::StringBuffer>>>();
    case ReportFormat::Text:
        break;
    }
    return std::make_unique<TextOut>();
}

// `replaced` is only ever raised, so set it to false first; one flag can then serve several calls.
std::string utf8Text(std::string_view bytes, bool& replaced)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            // Plain ASCII runs are the common case: copy them in one go.
            std::size_t j = i + 1;
            while (j < n && static_cast<unsigned char>(bytes[j]) < 0x80)
                ++j;
            out.append(bytes.substr(i, j - i));
            i = j;
            continue;
        }
        std::size_t len = 0;
        std::uint32_t cp = 0;
        // Lead bytes 0xC0 and 0xC1 could only start overlong forms, so they match no branch, as do
        // stray continuation bytes and 0xF5 and up. They keep len at 0 and fail below.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        }
        bool ok = len != 0 && n - i >= len;
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + k]);
            ok = (cc & 0xC0) == 0x80;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (ok)
            ok = !(len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) && !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF));
        if (!ok) {
            out.append(kReplacement);
            replaced = true;
            // Steps over one byte, not the whole failed sequence, so that a valid character right
            // after it is kept. E2 82 41 gives two replacements and then "A".
            ++i;
            continue;
        }
        out.append(bytes.substr(i, len));
        i += len;
    }
    return out;
}

std::string utf8Text(std::u16string_view units, bool& replaced)
{
    // This pass only finds unpaired surrogates for the flag; appendUtf8 does the conversion. A
    // valid pair is skipped as a whole, or its second half would be taken for a lone one.
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            ++i;
        else if (u >= 0xD800 && u < 0xE000)
            replaced = true;
    }
    std::string out;
    appendUtf8(out, units);
    return out;
}

std::string latin1Text(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // The cast keeps byte 0xE9 at 233, its Latin-1 code point, where a signed char would be
    // negative.
    for (char c : bytes)
        appendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

} // namespace vellumark
