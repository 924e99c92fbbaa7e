#include "app/CommandLine.h"

namespace vellumark {

CommandLine parseCommandLine(const std::vector<std::string>& args)
{
    CommandLine out;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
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
            out.action = CommandLine::Action::Error;
            out.error = "unknown option '" + arg + "'";
            out.files.clear();
            return out;
        }
    }
    // Our choice: --help wins over --version, and either over files.
    if (help || version) {
        out.action = help ? CommandLine::Action::Help : CommandLine::Action::Version;
        out.files.clear();
    }
    return out;
}

std::string usageText()
{
    return "Usage: vellumark [OPTION]... [FILE]...\n"
           "Show the headers, sections and data directories of Windows PE/COFF files.\n"
           "Each FILE is opened in turn once the window is shown, as if dropped on it.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "  --             treat every later argument as a file\n";
}

std::string versionText()
{
    return "Vellumark 2.1\n";
}

} // namespace vellumark
