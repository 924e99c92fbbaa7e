#include <cstdio>
#include <string>
#include <vector>

#include <QFile>
#include <QStringList>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Unit_main.h"
#include "report/BatchReport.h"
#include "widgets/QtMessageSink.h"

int main(int argc, char** argv)
{
    // The command line is read before Qt starts, so that --help, --version
    // and a wrong option need no display.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const vellumark::CommandLine commandLine = vellumark::parseCommandLine(args);
    switch (commandLine.action) {
    case vellumark::CommandLine::Action::Help:
        std::fputs(vellumark::usageText().c_str(), stdout);
        return 0;
    case vellumark::CommandLine::Action::Version:
        std::fputs(vellumark::versionText().c_str(), stdout);
        return 0;
    case vellumark::CommandLine::Action::Error:
        std::fprintf(stderr, "vellumark: %s\n%s", commandLine.error.c_str(), vellumark::usageText().c_str());
        return vellumark::kUsageExitCode;
    case vellumark::CommandLine::Action::Report: {
        // Reports need no display: Qt is never started.
        const vellumark::ReportFormat format = commandLine.format == "jsonl" ? vellumark::ReportFormat::JsonLines
                                               : commandLine.format == "text" ? vellumark::ReportFormat::Text
                                                                              : vellumark::ReportFormat::Json;
        vellumark::ReportOptions options;
        options.full = commandLine.full;
        return vellumark::runReportCommand(commandLine.files, format, commandLine.output, commandLine.jobs,
                                           commandLine.recursive, options);
    }
    case vellumark::CommandLine::Action::Run:
        break;
    }

    // Qt sees the program's name only: a file named like one of its options
    // stays a file.
    int qtArgc = argc > 0 ? 1 : 0;
    vellumark::QtMessageSink sink;
    vellumark::Application app(qtArgc, argv, sink);
    app.applyStyle();
    vellumark::TFrm_main main(sink);
    main.show();
    QStringList files;
    for (const std::string& f : commandLine.files)
        files.push_back(QFile::decodeName(QByteArray::fromStdString(f)));
    main.openOnStart(files);
    return app.exec();
}
