#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTreeView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QtTest/QTest>
#include <cstdint>
#include <memory>

#include "app/Unit_frm_About.h"
#include "app/Unit_main.h"
#include "views/directories/Unit_frm_DIRCTORY.h"
#include "tests/support/TestData.h"
#include "tests/support/UiTest.h"
#include "views/address/Unit_frm_ADDR.h"
#include "views/headers/Unit_frm_DOS.h"
#include "views/headers/Unit_frm_PE.h"
#include "views/sections/Unit_frm_SECTION.h"

using namespace vellumark;
using namespace vellumark::test;
using Strings = std::vector<std::string>;

namespace {

const QString kX86 = QStringLiteral("该文件的运行平台为：x86 ,文件类型为：");
const QString kX64 = QStringLiteral("该文件的运行平台为：x64 ,文件类型为：");

struct Summary {
    QString l5, l6, l7;
};

class MainWindowTest : public UiTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        main = std::make_unique<TFrm_main>(sink);
        main->show();
    }
    void TearDown() override
    {
        main.reset();
        UiTest::TearDown();
    }

    QString writeFile(const QString& name, const std::vector<std::uint8_t>& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }
    QString writeFile(const QString& name, const PeBuilder& b) { return writeFile(name, b.build()); }

    // Opens a file the way the user does: the dialog, then the load.
    void open(const QString& path)
    {
        main->runOpenDialog = [path](QFileDialog&) { return std::optional<QString>(path); };
        QTest::mouseClick(main->SpeedButton1, Qt::LeftButton);
    }

    void drop(const QStringList& paths)
    {
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls.push_back(QUrl::fromLocalFile(p));
        QMimeData mime;
        mime.setUrls(urls);
        // As the platform delivers a drag: enter, then drop, through the
        // application's event delivery so that the hook sees the drop first.
        QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(main.get(), &event);
        EXPECT_TRUE(event.isAccepted());
    }

    Summary summary() const { return {main->Label5->text(), main->Label6->text(), main->Label7->text()}; }
    bool viewButtonsEnabled() const
    {
        for (QPushButton* b : {main->Btn_DOS, main->Btn_PE, main->Btn_SECTION, main->Btn_DIRCTORY, main->Btn_Addr})
            if (!b->isEnabled())
                return false;
        return true;
    }

    static PeBuilder gui32()
    {
        PeBuilder b;
        b.subsystem(2).section(".text", 0x1000, 0x100, 0x400, 0x200);
        return b;
    }

    QTemporaryDir dir;
    std::unique_ptr<TFrm_main> main;
};

TEST_F(MainWindowTest, WindowAsLaidOut)
{
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Vellumark(2.1)"));
    // The client area; the menu bar stands above it.
    EXPECT_EQ(main->Panel1->size(), QSize(594, 368));
    EXPECT_EQ(main->size(), QSize(594, 368 + main->MainMenu->height()));
    EXPECT_EQ(main->minimumSize(), main->maximumSize());
    EXPECT_EQ(main->Edit1->width(), 337);
    EXPECT_TRUE(main->Edit1->isReadOnly());
    EXPECT_TRUE(main->Edit1->text().isEmpty());
    EXPECT_EQ(main->SpeedButton1->text(), QStringLiteral("打开文件"));
    const std::pair<const char*, QString> buttons[] = {
        {"Btn_DOS", QStringLiteral("DOS头信息")},   {"Btn_PE", QStringLiteral("PE头信息")},
        {"Btn_SECTION", QStringLiteral("节表信息")}, {"Btn_DIRCTORY", QStringLiteral("数据目录表")},
        {"Btn_Addr", QStringLiteral("地址计算")},    {"Btn_About", QStringLiteral("关于")},
    };
    int lastY = -1;
    for (const auto& [name, caption] : buttons) {
        SCOPED_TRACE(name);
        auto* b = main->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), caption);
        EXPECT_EQ(b->size(), QSize(81, 33));
        EXPECT_TRUE(b->isEnabled());
        EXPECT_EQ(b->accessibleDescription(), QString::fromLatin1(name));
        EXPECT_GT(b->y(), lastY);
        lastY = b->y();
    }
    for (QLabel* l : {main->Label5, main->Label6, main->Label7}) {
        EXPECT_TRUE(l->text().isEmpty());
        EXPECT_TRUE(l->font().bold());
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
        // A fixed accessible name would hide the summary from assistive technology.
        EXPECT_TRUE(l->accessibleName().isEmpty());
    }
    EXPECT_FALSE(main->Edit1->accessibleName().isEmpty());
    EXPECT_EQ(main->OpenDialog1->nameFilters().size(), 2);
    EXPECT_TRUE(main->OpenDialog1->nameFilters().at(0).startsWith(QStringLiteral("*.dll;*.exe;*.ocx;*.sys;*.drv; (")));
    EXPECT_TRUE(main->OpenDialog1->nameFilters().at(1).startsWith(QStringLiteral("*.*; (")));
    EXPECT_EQ(main->OpenDialog1->selectedNameFilter(), QStringLiteral("*.dll;*.exe;*.ocx;*.sys;*.drv;"));
    EXPECT_EQ(Frm_main, main.get());
}

TEST_F(MainWindowTest, LoadOutcomes)
{
    PeBuilder dll32;
    dll32.characteristics(0x2102).subsystem(2);
    for (std::uint32_t i = 0; i < 3; ++i)
        dll32.section(".s" + std::to_string(i), 0x1000u * (i + 1u), 0x100, 0x400 + 0x200u * i, 0x200);
    PeBuilder console64(PeBuilder::Kind::PE32Plus);
    console64.subsystem(3).directory(4, 0x1800, 0x200).section(".text", 0x1000, 0x100, 0x400, 0x200);
    PeBuilder rom = gui32();
    rom.magic(0x107);
    PeBuilder arm64(PeBuilder::Kind::PE32Plus);
    arm64.machine(0xAA64);
    PeBuilder farHeaders = gui32();
    farHeaders.rawLfanew(static_cast<std::int32_t>(farHeaders.size()) - 247);
    PeBuilder negative = gui32();
    negative.rawLfanew(-64);
    PeBuilder badSignature = gui32();
    badSignature.signature(0x00004551);
    // PE32+ images cut inside the last 16 bytes of their optional header pass
    // the 248-byte check and hold every field the summary needs.
    const auto cutPlus = [](std::uint32_t at, std::uint32_t security) {
        PeBuilder b(PeBuilder::Kind::PE32Plus);
        b.numberOfSections(19).directory(4, security, security ? 0x100 : 0).resize(0x80 + at);
        return b.build();
    };
    PeBuilder beforeSubsystem(PeBuilder::Kind::PE32Plus);
    beforeSubsystem.resize(0x80 + 24 + 68);

    const Summary before{kX86 + QStringLiteral("Windows图形界面"), QStringLiteral("该文件的有 1 个节"),
                         QStringLiteral("该文件无数字签名")};
    const Summary empty;
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;  // empty with `missing`: no such file
        bool missing;
        Strings messages;
        Strings reports;  // prefixes
        bool buttons;
        Summary after;
    };
    const std::vector<std::uint8_t> text(300, 'h');
    const std::vector<std::uint8_t> gui = gui32().build();
    const Row rows[] = {
        {"PE32 DLL without certificate", dll32.build(), false, {}, {}, true,
         {kX86 + QStringLiteral("DLL"), QStringLiteral("该文件的有 3 个节"), QStringLiteral("该文件无数字签名")}},
        {"PE32+ console with certificate", console64.build(), false, {}, {}, true,
         {kX64 + QStringLiteral("DOS"), QStringLiteral("该文件的有 1 个节"), QStringLiteral("该文件有数字签名")}},
        {"no MZ", std::vector<std::uint8_t>(200, 'x'), false, {}, {}, false, empty},
        {"63 bytes", std::vector<std::uint8_t>(gui.begin(), gui.begin() + 63), false, {"err"}, {}, true, before},
        {"unreadable path", {}, true, {"err"}, {}, true, before},
        {"Magic 0x107", rom.build(), false, {"不支持的系统", "不支持的系统", "ERR!"}, {}, true,
         {kX86, QStringLiteral("该文件的有 1 个节"), QStringLiteral("该文件无数字签名")}},
        {"Machine 0xAA64", arm64.build(), false, {}, {}, true, before},
        {"e_lfanew + 248 beyond the size", farHeaders.build(), false, {}, {"Assertion failure"}, true, before},
        {"negative e_lfanew", negative.build(), false, {}, {"Assertion failure"}, true, before},
        {"bad signature", badSignature.build(), false, {}, {"Assertion failure"}, true, before},
        {"PE32+ cut at + 248", cutPlus(248, 0), false, {}, {}, true,
         {kX64 + QStringLiteral("DOS"), QStringLiteral("该文件的有 19 个节"), QStringLiteral("该文件无数字签名")}},
        {"PE32+ cut at + 256", cutPlus(256, 0x2000), false, {}, {}, true,
         {kX64 + QStringLiteral("DOS"), QStringLiteral("该文件的有 19 个节"), QStringLiteral("该文件有数字签名")}},
        {"PE32+ cut at + 263", cutPlus(263, 0), false, {}, {}, true,
         {kX64 + QStringLiteral("DOS"), QStringLiteral("该文件的有 19 个节"), QStringLiteral("该文件无数字签名")}},
        {"PE32+ cut before Subsystem", beforeSubsystem.build(), false, {}, {"Assertion failure"}, true, before},
        {"text file", text, false, {}, {}, false, empty},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Each file is opened over a summarised PE32 GUI program, with the buttons disabled first.
        open(writeFile(QStringLiteral("before.exe"), gui32()));
        ASSERT_EQ(summary().l5, before.l5);
        main->Btn_DOS->setEnabled(false);
        sink.clear();

        const QString path = r.missing ? dir.filePath(QStringLiteral("missing.exe"))
                                       : writeFile(QStringLiteral("case.bin"), r.bytes);
        open(path);
        EXPECT_EQ(main->Edit1->text(), path);
        EXPECT_EQ(sink.messages(), r.messages);
        const Strings reports = sink.errorReports();
        ASSERT_EQ(reports.size(), r.reports.size());
        for (std::size_t i = 0; i < reports.size(); ++i)
            EXPECT_EQ(reports[i].rfind(r.reports[i], 0), 0u) << reports[i];
        if (r.messages == Strings{"err"} && r.after.l5 == before.l5)
            EXPECT_FALSE(main->Btn_DOS->isEnabled()) << "a trapped load leaves the buttons alone";
        else
            EXPECT_EQ(viewButtonsEnabled(), r.buttons);
        EXPECT_TRUE(main->Btn_About->isEnabled());
        EXPECT_EQ(summary().l5, r.after.l5);
        EXPECT_EQ(summary().l6, r.after.l6);
        EXPECT_EQ(summary().l7, r.after.l7);
    }
}

// A screen reader reads the summary itself; the description says what each line is.
TEST_F(MainWindowTest, SummaryLinesAreReadAsTheyAreShown)
{
    const std::pair<QLabel*, QString> lines[] = {
        {main->Label5, QStringLiteral("Label5: 运行平台和文件类型")},
        {main->Label6, QStringLiteral("Label6: 节的个数")},
        {main->Label7, QStringLiteral("Label7: 数字签名")},
    };
    auto names = [&] {
        std::vector<QString> out;
        for (const auto& [label, description] : lines) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
            out.push_back(iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>"));
        }
        return out;
    };
    for (const auto& [label, description] : lines)
        EXPECT_EQ(label->accessibleDescription(), description);
    const std::vector<QString> none{QString(), QString(), QString()};
    EXPECT_EQ(names(), none) << "before the first load";

    open(QString::fromStdString(testDataPath("hello64.dll")));
    EXPECT_EQ(names(), (std::vector<QString>{kX64 + QStringLiteral("DLL"), QStringLiteral("该文件的有 11 个节"),
                                             QStringLiteral("该文件无数字签名")}));
    PeBuilder signed32 = gui32();
    signed32.directory(4, 0x800, 0x100);
    open(writeFile(QStringLiteral("signed.exe"), signed32));
    EXPECT_EQ(names(), (std::vector<QString>{kX86 + QStringLiteral("Windows图形界面"), QStringLiteral("该文件的有 1 个节"),
                                             QStringLiteral("该文件有数字签名")}));
    // A file without "MZ" empties the summary, and with it what is read out.
    open(writeFile(QStringLiteral("notes.txt"), std::vector<std::uint8_t>(100, 't')));
    EXPECT_EQ(names(), none);
}

// The dialog opens in the folder of the file chosen or dropped last, whether
// it loaded or not; before any, in the folder the program started in.
TEST_F(MainWindowTest, OpenDialogStartsInTheFolderOfTheLastFile)
{
    const QDir root(dir.path());
    for (const char* sub : {"typed", "dropped", "failed"})
        ASSERT_TRUE(root.mkpath(QString::fromLatin1(sub)));
    const QString typed = writeFile(QStringLiteral("typed/a.exe"), gui32());
    const QString dropped = writeFile(QStringLiteral("dropped/b.exe"), gui32());
    const QString failed = writeFile(QStringLiteral("failed/notes.txt"), std::vector<std::uint8_t>(100, 't'));

    QStringList startedIn;
    // One press of "打开文件": records where the dialog starts, then picks `choice` or cancels.
    auto press = [&](const std::optional<QString>& choice) {
        main->runOpenDialog = [&startedIn, choice](QFileDialog& dialog) {
            startedIn << dialog.directory().absolutePath();
            return choice;
        };
        QTest::mouseClick(main->SpeedButton1, Qt::LeftButton);
    };
    press(std::nullopt);
    press(typed);
    press(std::nullopt);
    drop({dropped});
    press(failed);
    press(std::nullopt);
    const QStringList expected{QDir::currentPath(), QDir::currentPath(), root.filePath(QStringLiteral("typed")),
                               root.filePath(QStringLiteral("dropped")), root.filePath(QStringLiteral("failed"))};
    EXPECT_EQ(startedIn.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

// A PE32 image cut 200 bytes after e_lfanew, as a partial download is: the load
// stops at its size check, and the views then show every header field that the
// file holds, without calling the system unsupported.
TEST_F(MainWindowTest, CutFileFailsItsCheckButItsViewsShowItsFields)
{
    PeBuilder cut = gui32();
    cut.resize(0x80 + 200);
    const QString path = writeFile(QStringLiteral("cut.exe"), cut);
    open(path);
    ASSERT_EQ(sink.errorReports().size(), 1u);
    EXPECT_EQ(sink.errorReports().front().rfind("Assertion failure", 0), 0u);
    EXPECT_TRUE(sink.messages().empty());
    EXPECT_TRUE(viewButtonsEnabled());
    sink.clear();

    QTest::mouseClick(main->Btn_PE, Qt::LeftButton);
    ASSERT_EQ(windowsOf<TFrm_PE>().size(), 1);
    TFrm_PE* pe = windowsOf<TFrm_PE>().first();
    int filled = 0;
    for (QLineEdit* e : pe->findChildren<QLineEdit*>())
        filled += e->text().isEmpty() ? 0 : 1;
    EXPECT_EQ(filled, 38);
    EXPECT_EQ(editText(pe, "Edit_Signature"), QStringLiteral("00004550"));
    EXPECT_EQ(editText(pe, "Edit_Magic"), QStringLiteral("010B"));
    EXPECT_EQ(editText(pe, "Edit_Subsystem"), QStringLiteral("0002"));
    EXPECT_EQ(editText(pe, "Edit_NumberOfRvaAndSizes"), QStringLiteral("00000010"));

    QTest::mouseClick(main->Btn_SECTION, Qt::LeftButton);
    ASSERT_EQ(windowsOf<TFrm_SECTION>().size(), 1);
    EXPECT_EQ(windowsOf<TFrm_SECTION>().first()->ListView1->model()->rowCount(), 0) << "the section header is cut off";
    QTest::mouseClick(main->Btn_Addr, Qt::LeftButton);
    ASSERT_EQ(windowsOf<TFrm_Addr>().size(), 1);
    EXPECT_EQ(windowsOf<TFrm_Addr>().first()->Label1->text(), QStringLiteral("ImageBase: 00400000"));
    EXPECT_EQ(sink.entries, std::vector<RecordingSink::Entry>{});
}

TEST_F(MainWindowTest, CancelledDialogChangesNothing)
{
    main->runOpenDialog = [](QFileDialog&) { return std::optional<QString>(); };
    QTest::mouseClick(main->SpeedButton1, Qt::LeftButton);
    EXPECT_TRUE(main->Edit1->text().isEmpty());
    EXPECT_TRUE(sink.entries.empty());
    EXPECT_EQ(main->mem.size(), 0u);
}

TEST_F(MainWindowTest, UnreadableFileKeepsTheBuffer)
{
    open(writeFile(QStringLiteral("a.exe"), gui32()));
    const auto size = main->mem.size();
    open(dir.filePath(QStringLiteral("nope.exe")));
    EXPECT_EQ(main->mem.size(), size);
    // A short file replaces it even though the load fails.
    open(writeFile(QStringLiteral("short.bin"), std::vector<std::uint8_t>(10, 'M')));
    EXPECT_EQ(main->mem.size(), 10u);
}

TEST_F(MainWindowTest, DropsLoadInTurnUntilAStop)
{
    PeBuilder one = gui32();
    PeBuilder two(PeBuilder::Kind::PE32Plus);
    two.characteristics(0x2022).section(".a", 0x1000, 0x10, 0x400, 0x200).section(".b", 0x2000, 0x10, 0x600, 0x200);
    PeBuilder three = gui32();
    three.section(".data", 0x2000, 0x10, 0x600, 0x200).section(".rdata", 0x3000, 0x10, 0x800, 0x200);
    const QString p1 = writeFile(QStringLiteral("one.exe"), one);
    const QString p2 = writeFile(QStringLiteral("two.dll"), two);
    const QString p3 = writeFile(QStringLiteral("three.exe"), three);
    const QString textFile = writeFile(QStringLiteral("notes.txt"), std::vector<std::uint8_t>(100, 't'));
    const QString emptyFile = writeFile(QStringLiteral("empty.exe"), std::vector<std::uint8_t>{});

    drop({p1, p2, p3});
    EXPECT_EQ(main->Edit1->text(), p3);
    EXPECT_EQ(summary().l6, QStringLiteral("该文件的有 3 个节"));
    EXPECT_TRUE(sink.entries.empty());

    drop({textFile, p1, p2});
    EXPECT_EQ(main->Edit1->text(), textFile);
    EXPECT_FALSE(viewButtonsEnabled());
    EXPECT_TRUE(summary().l5.isEmpty() && summary().l6.isEmpty() && summary().l7.isEmpty());
    EXPECT_TRUE(sink.entries.empty());

    drop({p2, emptyFile, p1});
    EXPECT_EQ(main->Edit1->text(), emptyFile);
    EXPECT_EQ(sink.messages(), Strings{"err"});
    EXPECT_EQ(summary().l5, kX64 + QStringLiteral("DLL"));
    EXPECT_EQ(summary().l6, QStringLiteral("该文件的有 2 个节"));
    EXPECT_TRUE(viewButtonsEnabled());
}

TEST_F(MainWindowTest, FailedCheckEndsTheDrop)
{
    PeBuilder bad = gui32();
    bad.signature(0x12345678);
    PeBuilder arm = gui32();
    arm.machine(0xAA64);
    const QString pArm = writeFile(QStringLiteral("arm.exe"), arm);
    const QString pBad = writeFile(QStringLiteral("bad.exe"), bad);
    const QString pGood = writeFile(QStringLiteral("good.exe"), gui32());
    // A machine without summary goes on; a failed check stops the rest.
    drop({pArm, pBad, pGood});
    EXPECT_EQ(main->Edit1->text(), pBad);
    ASSERT_EQ(sink.errorReports().size(), 1u);
    EXPECT_EQ(sink.errorReports()[0].rfind("Assertion failure", 0), 0u);
    EXPECT_TRUE(summary().l5.isEmpty());
}

TEST_F(MainWindowTest, DropsElsewhereAreNotOurs)
{
    QMimeData mime;
    mime.setUrls({QUrl(QStringLiteral("https://example.invalid/a.exe"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(main.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(main.get(), &event);
    EXPECT_TRUE(main->Edit1->text().isEmpty());
}

TEST_F(MainWindowTest, LaunchersOpenANewWindowPerPress)
{
    // Before a file is chosen the view buttons do nothing; About always opens.
    for (QPushButton* b : {main->Btn_DOS, main->Btn_PE, main->Btn_SECTION, main->Btn_DIRCTORY, main->Btn_Addr})
        QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(windowsOf<FormWindow>().isEmpty());
    QTest::mouseClick(main->Btn_About, Qt::LeftButton);
    ASSERT_EQ(windowsOf<TFrm_About>().size(), 1);
    windowsOf<TFrm_About>().first()->close();

    const QString path = writeFile(QStringLiteral("app.exe"), gui32());
    open(path);
    QTest::mouseClick(main->Btn_DOS, Qt::LeftButton);
    QTest::mouseClick(main->Btn_DOS, Qt::LeftButton);
    const auto dos = windowsOf<Tfrm_DOS>();
    ASSERT_EQ(dos.size(), 2);
    for (auto* w : dos) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("DOS头__") + path);
        EXPECT_EQ(w->parent(), nullptr);
    }
    QTest::mouseClick(main->Btn_PE, Qt::LeftButton);
    ASSERT_EQ(windowsOf<TFrm_PE>().size(), 1);
    EXPECT_EQ(windowsOf<TFrm_PE>().first()->windowTitle(), QStringLiteral("NT映像头__") + path);
    QTest::mouseClick(main->Btn_DIRCTORY, Qt::LeftButton);
    ASSERT_EQ(windowsOf<Tfrm_DIRCTORY>().size(), 1);
    EXPECT_EQ(windowsOf<Tfrm_DIRCTORY>().first()->windowTitle(), QStringLiteral("数据目录表__") + path);

    // A view opened after a failed load carries the failed file's path.
    const QString emptyPath = writeFile(QStringLiteral("empty.exe"), std::vector<std::uint8_t>{});
    drop({emptyPath});
    QTest::mouseClick(main->Btn_DOS, Qt::LeftButton);
    EXPECT_EQ(windowsOf<Tfrm_DOS>().size(), 3);
    bool found = false;
    for (auto* w : windowsOf<Tfrm_DOS>())
        found = found || w->windowTitle() == QStringLiteral("DOS头__") + emptyPath;
    EXPECT_TRUE(found);

    // Closing one view leaves the others; closing the main window ends them all.
    dos.first()->close();
    EXPECT_EQ(windowsOf<Tfrm_DOS>().size(), 2);
    main->close();
    EXPECT_TRUE(windowsOf<FormWindow>().isEmpty());
}

TEST_F(MainWindowTest, AboutWindow)
{
    QTest::mouseClick(main->Btn_About, Qt::LeftButton);
    auto* about = windowsOf<TFrm_About>().value(0);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(about->size(), QSize(529, 316));
    EXPECT_EQ(about->Label1->text(), QStringLiteral("Vellumark 作品（欢迎交流）"));
    EXPECT_EQ(about->Label3->text(), QStringLiteral("访问我的博客"));
    EXPECT_EQ(about->Label4->text(), QStringLiteral("版本：2.1"));
    EXPECT_FALSE(about->Label2->text().isEmpty());
    for (QLabel* image : {about->Image1, about->Image2}) {
        EXPECT_EQ(image->size(), QSize(180, 180));
        EXPECT_TRUE(image->hasScaledContents());
        EXPECT_FALSE(image->pixmap().isNull());
    }
    QList<QUrl> opened;
    about->openUrl = [&](const QUrl& url) { opened.push_back(url); };
    QTest::mouseClick(about->Label3, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().scheme().startsWith(QStringLiteral("http")));
    QTest::mouseClick(about->Label1, Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1);
}

// An error that no handler caught reaches the error report and the program goes on.
TEST_F(MainWindowTest, UncaughtErrorsReachTheErrorReport)
{
    class Thrower : public QObject {
    protected:
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::User)
                throw ReportedError("'$zz' is not a valid integer value");
            return QObject::event(e);
        }
    } thrower;
    QEvent event(QEvent::User);
    QApplication::sendEvent(&thrower, &event);
    EXPECT_EQ(sink.errorReports(), Strings{"'$zz' is not a valid integer value"});
    QTest::mouseClick(main->Btn_About, Qt::LeftButton);
    EXPECT_EQ(windowsOf<TFrm_About>().size(), 1);
}

TEST_F(MainWindowTest, RealBinariesAreSummarised)
{
    struct Row {
        const char* file;
        QString l5, l6;
    };
    const Row rows[] = {
        {"hello32.exe", kX86 + QStringLiteral("DOS"), QStringLiteral("该文件的有 10 个节")},
        {"hello64.exe", kX64 + QStringLiteral("DOS"), QStringLiteral("该文件的有 11 个节")},
        {"hello64.dll", kX64 + QStringLiteral("DLL"), QStringLiteral("该文件的有 11 个节")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        open(QString::fromStdString(testDataPath(r.file)));
        EXPECT_EQ(summary().l5, r.l5);
        EXPECT_EQ(summary().l6, r.l6);
        EXPECT_EQ(summary().l7, QStringLiteral("该文件无数字签名"));
        EXPECT_TRUE(sink.entries.empty());
    }
}

} // namespace
