// Files and options on the command line, and the settings the program keeps
// between runs.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>
#include <memory>
#include <optional>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Unit_main.h"
#include "tests/support/UiTest.h"

namespace vellumark::test {
namespace {

using Strings = std::vector<std::string>;

// Files are handed back just for Run: the rows for help, version and errors expect an empty list
// even when a file stood on the command line. The error text is empty unless the action is Error.
TEST(CommandLineParse, OptionsAndFiles)
{
    using A = CommandLine::Action;
    struct Row {
        const char* name;
        Strings args;
        A action;
        Strings files;
        std::string error;
    };
    // The rows fix a precedence that does not depend on position: a wrong option beats help, help
    // beats version, and version beats running. The first "--" ends the options and is dropped,
    // while a second one is a file name like any other.
    const Row rows[] = {
        {"nothing", {}, A::Run, {}, ""},
        {"files in order", {"b.exe", "a.dll", "sub/c.sys"}, A::Run, {"b.exe", "a.dll", "sub/c.sys"}, ""},
        {"--help", {"--help"}, A::Help, {}, ""},
        {"-h among files", {"a.exe", "-h"}, A::Help, {}, ""},
        {"--version after a file", {"a.exe", "--version"}, A::Version, {}, ""},
        {"help wins over version", {"--version", "--help"}, A::Help, {}, ""},
        {"unknown long option", {"a.exe", "--verbose"}, A::Error, {}, "unknown option '--verbose'"},
        {"unknown short option", {"-v"}, A::Error, {}, "unknown option '-v'"},
        {"a wrong option beats --help", {"--help", "--helpp"}, A::Error, {}, "unknown option '--helpp'"},
        {"a Qt option is not ours", {"-platform", "xcb"}, A::Error, {}, "unknown option '-platform'"},
        {"an option's value is not split off", {"--help=all"}, A::Error, {}, "unknown option '--help=all'"},
        {"after -- everything is a file", {"a.exe", "--", "--help", "-x", "--"}, A::Run, {"a.exe", "--help", "-x", "--"}, ""},
        {"a dash alone is a file", {"-"}, A::Run, {"-"}, ""},
        {"an empty argument is a file", {""}, A::Run, {""}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CommandLine got = parseCommandLine(row.args);
        EXPECT_EQ(got.action, row.action);
        EXPECT_EQ(got.files, row.files);
        EXPECT_EQ(got.error, row.error);
    }
}

// The real executable, with no display to connect to: the answers come before
// any window would need one.
TEST(CommandLineProcess, HelpVersionAndWrongOptionsNeedNoDisplay)
{
    struct Row {
        const char* name;
        QStringList args;
        int exitCode;
        QString out;    // what standard output starts with
        QString err;    // what standard error starts with
    };
    // The same usage text goes to standard output with exit code 0 when asked for, and to standard
    // error below the complaint, with exit code 2, after a wrong option.
    const QString usage = QStringLiteral("Usage: vellumark [OPTION]... [FILE]...\n");
    const Row rows[] = {
        {"--help", {QStringLiteral("--help")}, 0, usage, QString()},
        {"-h", {QStringLiteral("-h"), QStringLiteral("a.exe")}, 0, usage, QString()},
        {"--version", {QStringLiteral("--version")}, 0, QStringLiteral("Vellumark 2.1\n"), QString()},
        {"unknown option", {QStringLiteral("a.exe"), QStringLiteral("--frobnicate")}, 2, QString(),
         QStringLiteral("vellumark: unknown option '--frobnicate'\n") + usage},
    };
    // Starts from the full environment so that the child still finds its libraries, then takes
    // away both display variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Any attempt to start the windowing system would fail and abort.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELLUMARK_EXECUTABLE), row.args);
        // Also false when the program could not be started, so a wrong executable path ends the
        // test here and not in puzzling output checks.
        ASSERT_TRUE(p.waitForFinished(20000));
        // An abort in the windowing start-up would show as CrashExit, whatever the exit code says.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), row.exitCode);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Every string starts with an empty one, so an empty expectation is checked as "nothing
        // was written" instead of as a prefix.
        EXPECT_TRUE(row.out.isEmpty() ? out.isEmpty() : out.startsWith(row.out)) << out.toStdString();
        EXPECT_TRUE(row.err.isEmpty() ? err.isEmpty() : err.startsWith(row.err)) << err.toStdString();
        // The usage names both options.
        if (row.out == usage) {
            EXPECT_TRUE(out.contains(QStringLiteral("--version"))) << out.toStdString();
        }
    }
}

// Options with a value take it either as the next argument or after an equals sign, and may stand
// before or after the files. The error rows pin the exact wording, with the offending value quoted
// as it was typed.
TEST(CommandLineParse, ReportOptions)
{
    using A = CommandLine::Action;
    struct Row {
        const char* name;
        Strings args;
        A action;
        std::string format, output;
        unsigned jobs;
        bool recursive, full;
        std::string error;
    };
    // jobs is 0 when --jobs was not given. The option itself accepts 1 to 1024, so a 0 in the
    // result cannot have come from the user. "2x" is refused as a whole, not read as 2.
    const Row rows[] = {
        {"defaults", {"--report", "a.dll"}, A::Report, "json", "", 0, false, false, ""},
        {"every option", {"--report", "--format", "jsonl", "--output=r.jsonl", "--jobs", "3", "--recursive", "--full", "d"},
         A::Report, "jsonl", "r.jsonl", 3, true, true, ""},
        {"options after the files", {"a.dll", "--format=text", "--report"}, A::Report, "text", "", 0, false, false, ""},
        {"no file", {"--report", "--jobs", "2"}, A::Error, "json", "", 0, false, false,
         "--report needs at least one file or directory"},
        {"a report option without --report", {"--jobs", "2", "a.dll"}, A::Error, "json", "", 0, false, false,
         "option '--jobs' needs --report"},
        {"unknown format", {"--report", "--format", "xml", "a"}, A::Error, "json", "", 0, false, false,
         "--format takes json, jsonl or text, not 'xml'"},
        {"zero jobs", {"--report", "--jobs=0", "a"}, A::Error, "json", "", 0, false, false,
         "--jobs takes a number from 1 to 1024, not '0'"},
        {"jobs not a number", {"--report", "--jobs", "2x", "a"}, A::Error, "json", "", 0, false, false,
         "--jobs takes a number from 1 to 1024, not '2x'"},
        {"a value missing at the end", {"--report", "a", "--output"}, A::Error, "json", "", 0, false, false,
         "option '--output' needs a value"},
        {"help wins", {"--report", "a", "--help"}, A::Help, "json", "", 0, false, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CommandLine got = parseCommandLine(row.args);
        EXPECT_EQ(got.action, row.action);
        EXPECT_EQ(got.error, row.error);
        // The format, output, jobs and switches are compared for Report rows alone. In the other
        // rows those columns just fill the struct.
        if (row.action != A::Report)
            continue;
        EXPECT_EQ(got.format, row.format);
        EXPECT_EQ(got.output, row.output);
        EXPECT_EQ(got.jobs, row.jobs);
        EXPECT_EQ(got.recursive, row.recursive);
        EXPECT_EQ(got.full, row.full);
    }
}

// `vellumark --report` with no display: exit codes, a directory holding a
// non-PE file and an unreadable one, the order of the output whatever the
// jobs, and no report written onto an input.
TEST(CommandLineProcess, ReportsNeedNoDisplay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = QStringLiteral(VELLUMARK_TEST_DATA_DIR);
    // The files are made in the order b, a, c, so a report that lists a, b, c has sorted them and
    // not merely kept the order of creation.
    QDir().mkpath(dir.filePath(QStringLiteral("mixed")));
    QFile::copy(data + QStringLiteral("/hello32.exe"), dir.filePath(QStringLiteral("mixed/b.exe")));
    QFile::copy(data + QStringLiteral("/hello.c"), dir.filePath(QStringLiteral("mixed/a.txt")));
    // Unreadable whoever runs the test: a link to nothing.
    QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("mixed/c.dll")));
    // One row asks the program to write its report onto this file. It is a copy so that a failure
    // would damage the temporary folder and not the shared sample.
    const QString copy = dir.filePath(QStringLiteral("copy.dll"));
    QFile::copy(data + QStringLiteral("/hello64.dll"), copy);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Runs the program once in a fresh process and returns its exit code. The checks inside are
    // EXPECT because a lambda returning a value cannot use ASSERT. The output is read after the
    // process has ended, so it is complete.
    const auto run = [&](const QStringList& args, QByteArray* out = nullptr) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELLUMARK_EXECUTABLE), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitCode();
    };
    const QString r = QStringLiteral("--report");
    struct Row {
        const char* name;
        QStringList args;
        int exitCode;
        QStringList inOutput; // in this order
    };
    // Exit code 0 means every input was reported, 1 that at least one failed while the others were
    // still reported, and 2 that the command line was refused. In the directory row b.exe is "ok"
    // between two failures, so a bad file does not stop the run.
    const Row rows[] = {
        {"one good file: one object", {r, copy}, 0, {QStringLiteral("{\n    \"schema_version\": \"1.0\"")}},
        {"a directory: sorted, the failures said", {r, QStringLiteral("--format=jsonl"), dir.filePath(QStringLiteral("mixed"))}, 1,
         {QStringLiteral("mixed/a.txt\",\"size\""), QStringLiteral("does not start with \\\"MZ\\\""),
          QStringLiteral("mixed/b.exe\",\"size\""), QStringLiteral("\"status\":\"ok\""),
          QStringLiteral("mixed/c.dll\",\"status\":\"failed\""), QStringLiteral("does not exist")}},
        {"a missing file", {r, dir.filePath(QStringLiteral("nothing.exe"))}, 1, {QStringLiteral("\"failed\"")}},
        {"the output onto an input", {r, QStringLiteral("--output"), copy, copy}, 2, {}},
        {"a wrong format", {r, QStringLiteral("--format=xml"), copy}, 2, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray out;
        EXPECT_EQ(run(row.args, &out), row.exitCode);
        const QString text = QString::fromUtf8(out);
        // Each part is looked for from the place of the previous hit, which is what proves the
        // order: b.exe listed ahead of a.txt would not be found. After a miss the position stays,
        // so the remaining parts are still checked and reported.
        qsizetype from = 0;
        for (const QString& part : row.inOutput) {
            const qsizetype at = text.indexOf(part, from);
            EXPECT_GE(at, 0) << part.toStdString() << "\n" << text.left(3000).toStdString();
            from = at < 0 ? from : at;
        }
    }
    // The input it refused to overwrite is whole.
    EXPECT_EQ(QFileInfo(copy).size(), QFileInfo(data + QStringLiteral("/hello64.dll")).size());

    // The same bytes whatever the jobs, written to a file.
    QByteArray one, two;
    const QString outFile = dir.filePath(QStringLiteral("out.jsonl"));
    // Both runs write to the same file, and each result is read before the next run starts. The
    // second run therefore also shows that an existing output file may be replaced when it is not
    // one of the inputs.
    for (const auto& [jobs, into] : {std::pair{QStringLiteral("1"), &one}, std::pair{QStringLiteral("2"), &two}}) {
        EXPECT_EQ(run({r, QStringLiteral("--format"), QStringLiteral("jsonl"), QStringLiteral("--jobs"), jobs,
                       QStringLiteral("--output"), outFile, data}),
                  1); // tests/data holds sources and scripts beside the samples
        QFile f(outFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        *into = f.readAll();
    }
    // Two empty reports would be equal as well, so the comparison below needs this first.
    EXPECT_FALSE(one.isEmpty());
    EXPECT_EQ(one, two);
    // JSONL has one line per file. The count is taken from the folder itself, so adding a sample
    // does not break the test. entryList does not descend into subfolders, which matches a run
    // without --recursive.
    EXPECT_EQ(one.count('\n'), QDir(data).entryList(QDir::Files).size());
}

// Each test gets a shown main window and an empty temporary folder. Paths are observed through the
// window's Edit1, so a test can tell which files were tried and in what order.
class StartupTest : public UiTest {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // folder or window.
        ASSERT_TRUE(dir.isValid());
        main = std::make_unique<TFrm_main>(sink);
        main->show();
        // Every path the load is tried on, in order.
        QObject::connect(main->Edit1, &QLineEdit::textChanged, [this](const QString& p) { visited << p; });
    }
    void TearDown() override
    {
        // The window was built on the base fixture's sink, so it is destroyed before the base is
        // torn down.
        main.reset();
        UiTest::TearDown();
    }

    // Takes a path relative to the temporary folder, creates missing parent folders and returns
    // the full path. The file is closed when f goes out of scope, so the bytes are on disk before
    // a test loads it.
    QString writeFile(const QString& name, const std::vector<std::uint8_t>& bytes)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }

    // Builds an image whose section count identifies it. Sections must not overlap: number i lies
    // at RVA 0x1000 * (i + 1) and file offset 0x400 + 0x200 * i, so the third has 0x3000 and
    // 0x800.
    static PeBuilder withSections(int n)
    {
        PeBuilder b;
        b.subsystem(2);
        for (int i = 0; i < n; ++i)
            b.section(".s" + std::to_string(i), 0x1000u * static_cast<std::uint32_t>(i + 1), 0x10,
                      0x400u + 0x200u * static_cast<std::uint32_t>(i), 0x200);
        return b;
    }

    QTemporaryDir dir;
    std::unique_ptr<TFrm_main> main;
    QStringList visited;
};

// Files named on the command line load in turn after the window is shown,
// stopping where a drop would stop.
TEST_F(StartupTest, FilesLoadInTurnLikeADrop)
{
    // One, two and three sections: the count shown in Label6 tells which file was loaded last.
    writeFile(QStringLiteral("one.exe"), withSections(1).build());
    writeFile(QStringLiteral("two.exe"), withSections(2).build());
    writeFile(QStringLiteral("sub/three.exe"), withSections(3).build());
    writeFile(QStringLiteral("notes.txt"), std::vector<std::uint8_t>(100, 't'));

    struct Row {
        const char* name;
        QStringList args; // relative to the working directory
        QStringList visited;
        Strings messages;
        QString sections;
    };
    const QString none;
    // A text file stops the sequence without a message, a missing file with "err". In both cases
    // the files after it are not tried, and what was loaded before stays shown. No row starts with
    // the path the previous row ended on, because Edit1 would not signal that change.
    const Row rows[] = {
        {"one file", {"one.exe"}, {"one.exe"}, {}, QStringLiteral("该文件的有 1 个节")},
        {"three files in order", {"sub/three.exe", "one.exe", "two.exe"}, {"sub/three.exe", "one.exe", "two.exe"}, {},
         QStringLiteral("该文件的有 2 个节")},
        {"a text file first stops the rest", {"notes.txt", "one.exe", "two.exe"}, {"notes.txt"}, {}, none},
        {"a missing file says err and stops the rest", {"two.exe", "missing.exe", "one.exe"},
         {"two.exe", "missing.exe"}, {"err"}, QStringLiteral("该文件的有 2 个节")},
    };
    // The working directory belongs to the whole process, so it is put back at the end for the
    // tests that follow. The loop uses only EXPECT, so a failing row does not skip that step.
    const QString startedIn = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The window is shared by all rows. Without this, the row that loads nothing would still
        // show the previous row's section count.
        main->Label6->clear();
        visited.clear();
        sink.clear();
        main->openOnStart(row.args);
        // Nothing is loaded before the event loop runs, with the window on the screen.
        EXPECT_TRUE(visited.isEmpty());
        // openOnStart only queues the work, and this call runs it.
        QCoreApplication::processEvents();
        QStringList expected;
        // The arguments are relative, but the paths tried are expected in full, resolved against
        // the working directory.
        for (const QString& p : row.visited)
            expected << dir.filePath(p);
        // Joined into one string so that a failure prints readable paths, one to a line.
        EXPECT_EQ(visited.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
        EXPECT_EQ(sink.messages(), row.messages);
        EXPECT_TRUE(sink.errorReports().empty());
        EXPECT_EQ(main->Label6->text(), row.sections);
    }
    ASSERT_TRUE(QDir::setCurrent(startedIn));
}

// The open dialog starts in the folder of the file last opened, also in the
// next run; a remembered folder that is gone gives way to the start folder.
TEST_F(StartupTest, OpenDialogFolderIsKeptAcrossRuns)
{
    const QString first = writeFile(QStringLiteral("first/a.exe"), withSections(1).build());
    const QString gone = writeFile(QStringLiteral("gone/b.exe"), withSections(1).build());
    QStringList startedIn;
    // Clicks the open button with the dialog replaced by a function that notes its folder and
    // returns no file, as if cancelled. Nothing is loaded and no modal dialog blocks the test. The
    // hook is set at each press because restart makes a new window without it.
    auto pressOpen = [&] {
        main->runOpenDialog = [&startedIn](QFileDialog& dialog) {
            startedIn << dialog.directory().absolutePath();
            return std::optional<QString>();
        };
        QTest::mouseClick(main->SpeedButton1, Qt::LeftButton);
    };
    auto restart = [&] {
        // The old window must be gone before the new one is built, as between two real runs.
        // Assigning the new window directly would construct it first and destroy the old one
        // afterwards.
        main.reset();
        main = std::make_unique<TFrm_main>(sink);
        main->show();
    };

    // Nothing has been opened yet, so this press gives the first expected folder, the current one.
    pressOpen();
    main->openOnStart({first});
    QCoreApplication::processEvents();
    restart();
    pressOpen();

    // Kept in the user's configuration folder, under the program's name.
    const QString settingsFile =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Vellumark/Vellumark.conf");
    // A QSettings without arguments takes its file from the application's organization and program
    // names, so this checks those names as well.
    EXPECT_EQ(QSettings().fileName(), settingsFile);
    QFile stored(settingsFile);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(stored.readAll()).contains(dir.filePath(QStringLiteral("first"))));

    main->openOnStart({gone});
    QCoreApplication::processEvents();
    // The folder is removed after its file was opened and before the restart, so the new window
    // finds a remembered path that no longer exists.
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("gone"))).removeRecursively());
    restart();
    pressOpen();

    // One entry per press. The third is the current folder and not "first": when the last folder
    // is gone, the one before it is not brought back.
    const QStringList expected{QDir::currentPath(), dir.filePath(QStringLiteral("first")), QDir::currentPath()};
    EXPECT_EQ(startedIn.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
    EXPECT_TRUE(sink.entries.empty());
}

// The tests' settings go to a folder of their own, not the user's.
TEST(TestSettings, StayOutOfTheUsersConfiguration)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // ~/.config is the usual place when XDG_CONFIG_HOME is not set.
    EXPECT_FALSE(config.startsWith(QDir::homePath() + QStringLiteral("/.config"))) << config.toStdString();
    EXPECT_TRUE(QSettings().fileName().startsWith(config));
    // Qt's own file dialog keeps its state under QtProject, so that file has to be redirected too.
    EXPECT_TRUE(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName().startsWith(config));
}

// The window icon's raw pixels are the launcher's icon scaled down: a stale
// or mis-ordered file (BGRA for RGBA, a wrong size) shows here.
TEST(WindowIcon, IsTheLaunchersIconAtEverySize)
{
    const QIcon icon = launcherIcon();
    // The list is compared in order, largest first, so a missing, extra or misplaced size fails
    // here.
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{256, 256}, {128, 128}, {64, 64}, {48, 48}, {32, 32}, {24, 24}, {16, 16}}));
    const QImage launcher(QStringLiteral(VELLUMARK_TEST_DATA_DIR "/../../packaging/vellumark.png"));
    ASSERT_FALSE(launcher.isNull());
    for (const int size : {16, 64, 256}) {
        // Premultiplied on both sides: the colour of a clear pixel does not count.
        const QImage ours = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        const QImage qt = launcher.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        // Must stop the test on a mismatch, since the loops below read both images by the same row
        // and byte positions.
        ASSERT_EQ(ours.size(), qt.size());
        // Two good downscales differ by a few levels per channel on average.
        double difference = 0;
        // Each pixel has four one-byte channels, so a row is size * 4 bytes. Comparing bytes in
        // place makes swapped red and blue channels count as a difference.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size * 4; ++x)
                difference += std::abs(ours.constScanLine(y)[x] - qt.constScanLine(y)[x]);
        // The mean over all channel bytes. At 16 pixels that is 16 * 16 * 4 = 1024 bytes, so the
        // summed difference must stay below 8192.
        EXPECT_LT(difference / (size * size * 4), 8.0) << size << " px";
    }
}

} // namespace
} // namespace vellumark::test
