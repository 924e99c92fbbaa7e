/*
 * Turns the argument list into a single CommandLine value and prints nothing itself: a wrong
 * argument comes back as an Error action that carries its message. The parser walks the arguments
 * once, trying the report options first and leaving the rest to a second chain for files, "--" and
 * the general options. Whatever depends on the whole line, such as help, version or a missing
 * --report, is settled after the walk, so those options may stand in any order. The usage and
 * version texts are returned as strings too.
 */
#include "app/CommandLine.h"

#include <optional>

namespace vellumark {

namespace {

// Starts from a fresh value, so files and options gathered before the error are not passed on with
// it.
CommandLine failure(std::string error)
{
    CommandLine out;
    out.action = CommandLine::Action::Error;
    out.error = std::move(error);
    return out;
}

// "--jobs" takes 1 to 1024 in decimal.
std::optional<unsigned> jobCount(const std::string& text)
{
    // Four characters are enough for 1024 and keep n at 9999 or below, so the sum cannot overflow.
    // Leading zeros count towards the length: "0008" gives 8, while "00008" is refused.
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    unsigned n = 0;
    for (char c : text) {
        // Signs and spaces are refused as well, so "+8" is no number here.
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n < 1 || n > 1024)
        return std::nullopt;
    return n;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args)
{
    CommandLine out;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    bool report = false;
    // The options that only a report takes, for the error when --report is missing.
    std::string reportOption;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A reference to the element, not to the position: it still names the option after valueOf
        // has moved i on to the value.
        const std::string& arg = args[i];
        // A report option's value: "--format=json" or "--format json".
        const auto valueOf = [&](const std::string& name) -> std::optional<std::string> {
            // Searching back from position 0 matches only a prefix. "--output=" yields an empty
            // string, not a missing value, and is left to the checks on the value.
            if (arg.rfind(name + "=", 0) == 0)
                return arg.substr(name.size() + 1);
            // The next argument is taken whatever it looks like, so "--output --full" names a file
            // "--full". Moving i here keeps the loop from reading the value again as an argument.
            if (arg == name && i + 1 < args.size())
                return args[++i];
            return std::nullopt;
        };
        const auto takes = [&](const std::string& name) { return arg == name || arg.rfind(name + "=", 0) == 0; };
        if (!optionsEnded && arg.size() >= 2 && arg[0] == '-' && arg != "--") {
            if (arg == "--report") {
                report = true;
                continue;
            }
            if (arg == "--recursive" || arg == "--full") {
                (arg == "--full" ? out.full : out.recursive) = true;
                // Holds the last report option seen: "--full --jobs 2" without --report names
                // --jobs in the error.
                reportOption = arg;
                continue;
            }
            if (takes("--format") || takes("--output") || takes("--jobs")) {
                // Without a "=", find gives npos and substr keeps the whole argument; "--jobs=4"
                // is cut to "--jobs".
                const std::string name = arg.substr(0, arg.find('='));
                reportOption = name;
                const auto value = valueOf(name);
                if (!value)
                    return failure("option '" + name + "' needs a value");
                if (name == "--format") {
                    if (*value != "json" && *value != "jsonl" && *value != "text")
                        return failure("--format takes json, jsonl or text, not '" + *value + "'");
                    out.format = *value;
                } else if (name == "--output") {
                    if (value->empty())
                        return failure("--output needs a file name");
                    out.output = *value;
                } else {
                    const auto n = jobCount(*value);
                    if (!n)
                        return failure("--jobs takes a number from 1 to 1024, not '" + *value + "'");
                    out.jobs = *n;
                }
                continue;
            }
        }
        // Our choice: "-" alone is a file name, as are all arguments after "--";
        // a file whose name starts with "-" is reached through either.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            out.files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else {
            // Our choice: Qt's own options (-platform, -style, ...) are not taken
            // either; the environment variables QT_QPA_PLATFORM and
            // QT_STYLE_OVERRIDE do the same without clashing with file names.
            return failure("unknown option '" + arg + "'");
        }
    }
    // Our choice: --help wins over --version, and either over files.
    if (help || version) {
        // A fresh value drops the files and report options. A bad argument has already returned
        // from the loop, so "--help --bogus" is an error, but "--help --full" shows the help
        // because the check for --report comes later.
        CommandLine shown;
        shown.action = help ? CommandLine::Action::Help : CommandLine::Action::Version;
        return shown;
    }
    if (!report && !reportOption.empty())
        return failure("option '" + reportOption + "' needs --report");
    if (report) {
        // Only a report needs a file; without --report an empty list is a normal start with the
        // action left at Run.
        if (out.files.empty())
            return failure("--report needs at least one file or directory");
        out.action = CommandLine::Action::Report;
    }
    return out;
}

std::string usageText()
{
    return "Usage: vellumark [OPTION]... [FILE]...\n"
           "  or:  vellumark --report [--format json|jsonl|text] [--output FILE] [--jobs N]\n"
           "                 [--recursive] [--full] FILE|DIR...\n"
           "Show the headers, sections and data directories of Windows PE/COFF files.\n"
           "Each FILE is opened in turn once the window is shown, as if dropped on it.\n"
           "With --report, write every fact of each FILE (each file of each DIR, in\n"
           "sorted order) as data instead, without a display, and exit.\n"
           "\n"
           "  -h, --help          show this help and exit\n"
           "      --version       show the version and exit\n"
           "  --                  treat every later argument as a file\n"
           "\n"
           "Report options:\n"
           "      --report        write reports instead of opening the window\n"
           "      --format FMT    json: one document (an array for several files);\n"
           "                      jsonl: one object per line per file; text: readable\n"
           "      --output FILE   write to FILE instead of standard output (never an input)\n"
           "      --jobs N        read N files at once (default: one per core); the\n"
           "                      output keeps the order of the arguments\n"
           "      --recursive     take the files of subdirectories too\n"
           "      --full          list every base relocation entry, not only the counts\n"
           "\n"
           "Exit status: 0 when every file was read, 1 when any file failed its checks\n"
           "(its report says why), 2 for a wrong command line.\n";
}

std::string versionText()
{
    return "Vellumark 2.1\n";
}

} // namespace vellumark
