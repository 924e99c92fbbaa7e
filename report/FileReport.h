#pragma once
// One file's report: every fact the core walks, the signature check and the
// digests find, as one JSON object (or its text form). A part that cannot be
// read is left out and the report's "problems" say why.

#include <cstdint>
#include <functional>
#include <string>

#include "core/image/ByteView.h"
#include "report/ReportOut.h"

namespace vellumark {

// The version of docs/report.schema.json that the reports follow.
inline constexpr const char* kReportSchemaVersion = "1.0";

struct ReportOptions {
    // Every relocation entry, not only each block's count.
    bool full = false;
    // Asked between the parts and inside the whole-file passes; false stops
    // the report there, and what was written is incomplete. Empty: never stops.
    std::function<bool()> keepGoing;
};

// The report of the bytes in `buffer`, read from the file `path` (as given,
// bytes of the file system's names). True when the file passed the load's
// checks ("MZ", e_lfanew and "PE\0\0" inside the file, a known Magic); a
// file that fails them still gets a report, saying why.
bool writeFileReport(ReportOut& out, const ImageBuffer& buffer, const std::string& path,
                     const ReportOptions& options = {});

// The report of a file that could not be read at all: its path and why.
void writeUnreadableReport(ReportOut& out, const std::string& path, const std::string& why);

} // namespace vellumark
