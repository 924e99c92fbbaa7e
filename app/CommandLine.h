#pragma once
// The program's command line, read before any window or display exists:
// `vellumark [--help | --version] [--] [FILE...]`, or
// `vellumark --report [--format json|jsonl|text] [--output FILE] [--jobs N]
// [--recursive] [--full] [--] FILE|DIR...`, which writes reports and never
// starts the GUI.

#include <string>
#include <vector>

namespace vellumark {

struct CommandLine {
    enum class Action { Run, Help, Version, Report, Error };
    Action action = Action::Run;
    // The file arguments in order, as given (relative ones are resolved later).
    std::vector<std::string> files;
    // For Error: what was wrong, one line without the program's name.
    std::string error;

    // For Report: "json", "jsonl" or "text"; the output file (empty: standard
    // output); the number of files read at once (0: one per core).
    std::string format = "json";
    std::string output;
    unsigned jobs = 0;
    bool recursive = false;
    bool full = false;
};

// Reads the arguments after the program's name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// The short usage printed for --help and after an error.
std::string usageText();
// What --version prints, with its newline.
std::string versionText();

// The exit status of a command line that is wrong.
inline constexpr int kUsageExitCode = 2;

} // namespace vellumark
