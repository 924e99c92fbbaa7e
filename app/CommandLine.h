#pragma once
// The program's command line, read before any window or display exists:
// `vellumark [--help | --version] [--] [FILE...]`.

#include <string>
#include <vector>

namespace vellumark {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // The file arguments in order, as given (relative ones are resolved later).
    std::vector<std::string> files;
    // For Error: what was wrong, one line without the program's name.
    std::string error;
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
