// Test main for the window tests: the program's own application object on the
// offscreen platform with the program's style, its error report routed to
// the running test's sink.
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

#include "app/Application.h"
#include "tests/support/UiTest.h"

namespace vellumark::test {

RecordingSink* g_applicationSink = nullptr;

namespace {
class ForwardingSink final : public MessageSink {
public:
    void message(const std::string& text) override
    {
        if (g_applicationSink)
            g_applicationSink->message(text);
    }
    void errorReport(const std::string& text) override
    {
        if (g_applicationSink)
            g_applicationSink->errorReport(text);
    }
};
} // namespace

} // namespace vellumark::test

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's settings and the file dialog's history go to a folder of
    // this run, never the user's configuration; set before Qt reads them.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    vellumark::test::ForwardingSink sink;
    vellumark::Application app(argc, argv, sink);
    // The windows are tested as the program shows them: colours and fonts set
    // in code must hold against the style sheet.
    app.applyStyle();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
