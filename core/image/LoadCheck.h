#pragma once
// The checks a freshly read file goes through before it is summarised, and
// the facts of the summary, in the order the main window uses them.

#include <cstdint>
#include <optional>
#include <string>

#include "core/image/ByteView.h"
#include "core/text/MessageSink.h"

namespace vellumark {

enum class DosCheck { TooShort, NotMZ, MZ };
// Whether the buffer starts with a DOS header, and one marked "MZ".
DosCheck checkDosHeader(ByteView mem);

struct Summary {
    enum class Outcome {
        LfanewOutsideFile, // the first consistency check fails
        NoMachine,         // the file header's Machine cannot be read
        OtherMachine,      // neither x86 nor x64: no summary
        BadSignature,      // the second consistency check fails
        Summarised,
    };
    Outcome outcome = Outcome::Summarised;
    bool x64 = false;
    std::string kind;
    // Read field by field in the machine's layout; nothing where a field is cut.
    std::optional<std::uint16_t> numberOfSections;
    std::optional<std::uint32_t> securityAddress;
};
// The checks of an "MZ" file and the summary's facts; the file kind's
// messages go to sink.
Summary summarise(ByteView mem, MessageSink& sink);

// The error report's texts for the two failed consistency checks.
std::string lfanewCheckFailure();
std::string signatureCheckFailure();

} // namespace vellumark
