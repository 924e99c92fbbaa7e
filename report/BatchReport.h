#pragma once
// The reports of many files at once, for the command line: directories
// expanded to their files in sorted order, files read by several jobs in
// parallel, reports written in the order of the arguments.

#include <cstdio>
#include <string>
#include <vector>

#include "report/FileReport.h"
#include "report/ReportOut.h"

namespace vellumark {

struct BatchOptions {
    ReportFormat format = ReportFormat::Json;
    ReportOptions report;
    unsigned jobs = 1;
    bool recursive = false;
    // Our choice: a file the report is being written to is never read as an
    // input, even when it lies in a directory named as one.
    std::string skip;
};

// The files the arguments name, in order: a file (or anything that is not a
// directory) as given, a directory's regular files sorted by path (its
// subdirectories' too when recursive). A directory that cannot be listed
// stays as given, so that its report says why.
std::vector<std::string> expandArguments(const std::vector<std::string>& args, bool recursive);

// The report of each file written to out; `document` wraps several JSON
// reports in one array (one report alone stays an object). Each job holds
// at most one file's bytes and its report; the finished reports waiting for
// their turn hold at most 16 MiB of text beyond one per job. True when every
// file passed its checks.
bool writeReports(const std::vector<std::string>& files, const BatchOptions& options, bool array, std::FILE* out);

// One file's report, read from its path; `passed` as writeFileReport says.
std::string reportOfFile(const std::string& path, ReportFormat format, const ReportOptions& options, bool& passed);

// The command line's report: the files the arguments name, written to
// `output` (standard output when empty) in `format`. `jobs` 0 means one per
// core. Returns the exit status: 0 when every file passed its checks, 1 when
// any failed, 2 when the output cannot be written or would overwrite an input.
int runReportCommand(const std::vector<std::string>& args, ReportFormat format, const std::string& output,
                     unsigned jobs, bool recursive, const ReportOptions& options);

} // namespace vellumark
