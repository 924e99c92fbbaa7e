/*
 * A message sink that stores what it receives so that a test can inspect it afterwards. Both kinds
 * of call go into one list, which preserves their order relative to each other; the per-kind
 * getters filter copies out of it.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/text/MessageSink.h"

namespace vellumark::test {

// Records every message and error report, in order.
class RecordingSink final : public MessageSink {
public:
    enum class Kind { Message, ErrorReport };
    struct Entry {
        Kind kind;
        std::string text;
        // Lets a whole list of entries be compared with an expected one, kind and text together.
        bool operator==(const Entry&) const = default;
    };

    void message(const std::string& text) override { entries.push_back({Kind::Message, text}); }
    void errorReport(const std::string& text) override { entries.push_back({Kind::ErrorReport, text}); }

    // Texts of the message boxes only, in order.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (const auto& e : entries)
            if (e.kind == Kind::Message)
                out.push_back(e.text);
        return out;
    }
    std::vector<std::string> errorReports() const
    {
        std::vector<std::string> out;
        for (const auto& e : entries)
            if (e.kind == Kind::ErrorReport)
                out.push_back(e.text);
        return out;
    }
    void clear() { entries.clear(); }

    std::vector<Entry> entries;
};

} // namespace vellumark::test
