// The strings window: what it lists and where, filtering, rescans, sorting,
// copying, export, the request for a row's bytes, and closing mid-scan.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit_main.h"
#include "tests/support/TestData.h"
#include "tests/support/UiTest.h"
#include "views/strings/Unit_frm_STRINGS.h"
#include "widgets/ViewRequests.h"

namespace vellumark::test {
namespace {

// Headers to 0x400 (the section table holds ".text" and "`.data"); .text raw
// 0x400..0x600 at RVA 0x1000; a gap 0x600..0x700; .data raw 0x700..0x780 at
// RVA 0x2000; appended bytes from 0x780 to 0x800.
std::vector<std::uint8_t> placesImage()
{
    PeBuilder b;
    // Arguments run RVA, virtual size, raw offset, raw size. File offset 0x410 is therefore 0x10
    // into .text and maps to RVA 0x1010.
    b.section(".text", 0x1000, 0x200, 0x400, 0x200).section(".data", 0x2000, 0x80, 0x700, 0x80);
    // Growing to 0x800 leaves 0x780 to 0x800 outside both sections, which is what makes those
    // bytes appended data.
    b.resize(0x800);
    // The comma and quotes in the .data string are there for the CSV export, which has to escape
    // them.
    b.text(0x300, "header text").text(0x410, "section text").text(0x650, "gap text").text(0x710, "data, \"quoted\"");
    b.text(0x7A0, "overlay text");
    // "wide at odd" in UTF-16LE at an odd offset.
    const std::string wide = "wide at odd";
    // Character i goes to 0x501 + 2i and the byte after it stays 0. Eleven characters take 22
    // bytes, 0x501 to 0x516, and a scan that looked for UTF-16 at even offsets alone would miss
    // them.
    for (std::size_t i = 0; i < wide.size(); ++i)
        b.u8(static_cast<std::uint32_t>(0x501 + 2 * i), static_cast<std::uint8_t>(wide[i]));
    return b.build();
}

// Every row as the window shows it: offset, RVA, region, kind, length, text.
const QStringList kPlacesRows = {
    "00000178\t00000178\t头部\tA\t5\t.text",
    // The byte before ".data" is the top of .text's Characteristics (0x60).
    "0000019F\t0000019F\t头部\tA\t6\t`.data",
    "00000300\t00000300\t头部\tA\t11\theader text",
    "00000410\t00001010\t.text\tA\t12\tsection text",
    "00000501\t00001101\t.text\tU\t11\twide at odd",
    "00000650\t\t\tA\t8\tgap text",
    "00000710\t00002010\t.data\tA\t14\tdata, \"quoted\"",
    "000007A0\t\t附加数据\tA\t12\toverlay text",
};

// Fixture for the strings window. Tests load mem, open a window and wait until it is idle before
// reading, because scans, long filters and sorts, and exports can finish after the call that
// started them. Rows are read from the model, so they come filtered and in the order shown.
class StringsWindow : public UiTest {
protected:
    Tfrm_STRINGS* openIdle()
    {
        auto* w = new Tfrm_STRINGS(mem, sink);
        w->show();
        w->waitUntilIdle();
        return w;
    }
    // Gives the rows left by the current filter, in the current sort order, with cells joined by
    // tabs.
    static QStringList rows(const Tfrm_STRINGS* w)
    {
        QStringList out;
        for (int r = 0; r < w->tableModel()->rowCount(); ++r)
            out << w->tableModel()->rowText(r);
        return out;
    }
    // Needs the whole text to match and gives -1 if no shown row does. The number holds until the
    // next filter, sort or scan, so look it up again after one.
    static int rowOf(const Tfrm_STRINGS* w, const QString& text)
    {
        for (int r = 0; r < w->tableModel()->rowCount(); ++r)
            if (w->tableModel()->cellText(r, ColText) == text)
                return r;
        return -1;
    }
    // Makes the row current; the copy actions and the Enter key are tested on the row set here.
    static void selectRow(Tfrm_STRINGS* w, int row)
    {
        w->ListView1->setCurrentIndex(w->tableModel()->index(row, 0));
    }
};

TEST_F(StringsWindow, ListsEveryStringWithItsPlace)
{
    mem.replace(placesImage());
    auto* w = openIdle();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("字符串"));
    ASSERT_TRUE(w->scanFinished());
    EXPECT_EQ(rows(w), kPlacesRows);
    EXPECT_EQ(w->Label_Count->text(), QStringLiteral("显示 8 / 共 8 条"));
    // 2048 is the whole image, 0x800 bytes, gap and appended data included.
    EXPECT_EQ(w->Label_Status->text(), QStringLiteral("扫描完成：2048 字节"));
    EXPECT_TRUE(w->ProgressBar1->isHidden());
    // Other tests lean on these defaults: with a minimum of 4 and no limit to sections, all eight
    // strings are listed, the shortest being \".text\" with 5 characters.
    EXPECT_EQ(w->SpinEdit_MinLength->value(), 4);
    EXPECT_EQ(w->SpinEdit_MinLength->minimum(), 2);
    EXPECT_EQ(w->SpinEdit_MinLength->maximum(), 64);
    EXPECT_FALSE(w->CheckBox_Sections->isChecked());
    EXPECT_FALSE(w->CheckBox_AnyBmp->isChecked());
    EXPECT_TRUE(sink.messages().empty()) << "the window says everything in its own text";
}

TEST_F(StringsWindow, RealFilesByTheLoadersRule)
{
    struct Case {
        const char* file;
        const char* row;
        const char* count;
    };
    // The DOS text starts with \"!\" because the stub's last code byte, 0x21, is printable and
    // touches the message: 1 + 39 characters give 40. The RVA shift depends on the section: in
    // hello64.dll 0x4060 - 0x1A60 is 0x2600 in .rdata, but 0x8032 - 0x2432 is 0x5C00 in .edata.
    const Case cases[] = {
        {"hello64.dll", "0000004D\t0000004D\t头部\tA\t40\t!This program cannot be run in DOS mode.", "显示 116 / 共 116 条"},
        {"hello64.dll", "00001A60\t00004060\t.rdata\tA\t26\tMingw-w64 runtime failure:", nullptr},
        {"hello64.dll", "00002432\t00008032\t.edata\tA\t11\thello64.dll", nullptr},
        {"resources64.exe", "00003F5C\t0000C55C\t.rsrc\tU\t15\tResource sample", nullptr},
        {"resources64.exe", "00003F10\t0000C510\t.rsrc\tU\t16\tVellumark sample", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.row);
        mem.replace(readTestData(c.file));
        auto* w = openIdle();
        EXPECT_TRUE(rows(w).contains(QString::fromUtf8(c.row)));
        // A null count skips the check; one row per file is enough to test the mapping.
        if (c.count) {
            EXPECT_EQ(w->Label_Count->text(), QString::fromUtf8(c.count));
        }
        w->close();
    }
}

TEST_F(StringsWindow, FiltersByTextOrPattern)
{
    mem.replace(placesImage());
    auto* w = openIdle();
    struct Case {
        const char* name;
        const char* text;
        bool regex;
        bool caseSensitive;
        QStringList texts;
        const char* count;
    };
    // The total stays 8 throughout, since a filter hides rows without rescanning. \"^\\.[a-z]+$\"
    // finds \".text\" but not \"`.data\", whose first character is the backquote.
    const Case cases[] = {
        {"plain, any case", "TEXT", false, false, {".text", "header text", "section text", "gap text", "overlay text"}, "显示 5 / 共 8 条"},
        {"plain, with case", "TEXT", false, true, {}, "显示 0 / 共 8 条"},
        {"plain inside UTF-16", "AT O", false, false, {"wide at odd"}, "显示 1 / 共 8 条"},
        {"a quote is plain text", "\"quoted\"", false, true, {"data, \"quoted\""}, "显示 1 / 共 8 条"},
        {"pattern", "^(header|overlay) ", true, false, {"header text", "overlay text"}, "显示 2 / 共 8 条"},
        {"pattern with case", "^\\.[a-z]+$", true, true, {".text"}, "显示 1 / 共 8 条"},
        {"pattern without case", "^\\.TEXT$", true, false, {".text"}, "显示 1 / 共 8 条"},
        {"no filter", "", false, false,
         {".text", "`.data", "header text", "section text", "wide at odd", "gap text", "data, \"quoted\"", "overlay text"},
         "显示 8 / 共 8 条"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each setter may filter again with settings half changed, such as the new option with the
        // previous case's text. Results are read after all three are set.
        w->CheckBox_Regex->setChecked(c.regex);
        w->CheckBox_Case->setChecked(c.caseSensitive);
        w->Edit_Filter->setText(QString::fromUtf8(c.text));
        w->waitUntilIdle();
        QStringList texts;
        for (int r = 0; r < w->tableModel()->rowCount(); ++r)
            texts << w->tableModel()->cellText(r, ColText);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(w->Label_Count->text(), QString::fromUtf8(c.count));
        EXPECT_TRUE(w->Label_FilterError->isHidden());
    }

    // An invalid pattern says why in one line and leaves the rows as they were.
    w->CheckBox_Regex->setChecked(true);
    // The count is read straight after setText with no wait, so a list this short must be filtered
    // before the call returns.
    w->Edit_Filter->setText(QStringLiteral("^head"));
    ASSERT_EQ(w->Label_Count->text(), QStringLiteral("显示 1 / 共 8 条"));
    w->Edit_Filter->setText(QStringLiteral("^head("));
    EXPECT_FALSE(w->Label_FilterError->isHidden());
    // \"^head(\" has six characters. The missing bracket is noticed at the end, zero-based offset
    // 6, which is shown to the user as character 7.
    EXPECT_TRUE(w->Label_FilterError->text().startsWith(QStringLiteral("正则表达式无效（第 7 个字符）：")))
        << w->Label_FilterError->text().toStdString();
    EXPECT_FALSE(w->Label_FilterError->text().contains(QLatin1Char('\n')));
    // Still the one row that \"^head\" found: a bad pattern must neither empty the list nor show
    // it whole.
    EXPECT_EQ(w->Label_Count->text(), QStringLiteral("显示 1 / 共 8 条"));
    w->CheckBox_Regex->setChecked(false);
    EXPECT_TRUE(w->Label_FilterError->isHidden());
    // The same text is now searched for literally, and no string contains \"^head(\".
    EXPECT_EQ(w->Label_Count->text(), QStringLiteral("显示 0 / 共 8 条"));
}

TEST_F(StringsWindow, ScanOptionsRescan)
{
    mem.replace(placesImage());
    auto* w = openIdle();
    // All eight strings contain a \"t\", so this filter hides nothing; it is there so that each
    // rescan runs with a filter set.
    w->Edit_Filter->setText(QStringLiteral("t"));
    struct Case {
        const char* name;
        int minLength;
        bool sectionsOnly;
        QStringList texts;
        const char* count;
    };
    // Here the total changes as well, 3 of 3 rather than 3 of 8, because strings left out by the
    // scan are not held at all. Length counts characters: \"wide at odd\" takes 22 bytes but is 11
    // long, so a minimum of 12 drops it.
    const Case cases[] = {
        {"longer strings only", 12, false, {"section text", "data, \"quoted\"", "overlay text"}, "显示 3 / 共 3 条"},
        {"section raw data only", 4, true, {"section text", "wide at odd", "data, \"quoted\""}, "显示 3 / 共 3 条"},
        {"both", 12, true, {"section text", "data, \"quoted\""}, "显示 2 / 共 2 条"},
        {"the whole file again", 4, false,
         {".text", "`.data", "header text", "section text", "wide at odd", "gap text", "data, \"quoted\"", "overlay text"},
         "显示 8 / 共 8 条"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Either setter can start a scan, so the wait comes after both and the rows belong to the
        // last one.
        w->SpinEdit_MinLength->setValue(c.minLength);
        w->CheckBox_Sections->setChecked(c.sectionsOnly);
        w->waitUntilIdle();
        QStringList texts;
        for (int r = 0; r < w->tableModel()->rowCount(); ++r)
            texts << w->tableModel()->cellText(r, ColText);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(w->Label_Count->text(), QString::fromUtf8(c.count));
    }
}

TEST_F(StringsWindow, SortsByEveryColumn)
{
    mem.replace(placesImage());
    auto* w = openIdle();
    struct Case {
        int column;
        Qt::SortOrder order;
        QStringList offsets;
    };
    // An empty region sorts first, unlike an empty RVA. Region names compare by character code,
    // which puts .data and .text before the Chinese names. In the descending sort by kind the tied
    // A rows come out reversed too, from 000007A0 down to 00000178.
    const Case cases[] = {
        {ColOffset, Qt::DescendingOrder,
         {"000007A0", "00000710", "00000650", "00000501", "00000410", "00000300", "0000019F", "00000178"}},
        // Rows without an RVA come last; ties keep file order.
        {ColRva, Qt::AscendingOrder,
         {"00000178", "0000019F", "00000300", "00000410", "00000501", "00000710", "00000650", "000007A0"}},
        {ColSection, Qt::AscendingOrder,
         {"00000650", "00000710", "00000410", "00000501", "00000178", "0000019F", "00000300", "000007A0"}},
        {ColKind, Qt::DescendingOrder,
         {"00000501", "000007A0", "00000710", "00000650", "00000410", "00000300", "0000019F", "00000178"}},
        {ColLength, Qt::AscendingOrder,
         {"00000178", "0000019F", "00000650", "00000300", "00000501", "00000410", "000007A0", "00000710"}},
        {ColText, Qt::AscendingOrder,
         {"00000178", "0000019F", "00000710", "00000650", "00000300", "000007A0", "00000410", "00000501"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // Sorting is driven through the header's indicator, the same state a click on a column
        // heading changes.
        w->ListView1->header()->setSortIndicator(c.column, c.order);
        w->waitUntilIdle();
        QStringList offsets;
        for (int r = 0; r < w->tableModel()->rowCount(); ++r)
            offsets << w->tableModel()->cellText(r, ColOffset);
        EXPECT_EQ(offsets, c.offsets);
    }
    // A filter keeps the order chosen.
    w->Edit_Filter->setText(QStringLiteral("text"));
    // Offsets would give \".text\", \"header text\", \"section text\", \"gap text\", \"overlay
    // text\"; the alphabetical order below shows that the last sort, by text, is still in force.
    QStringList texts;
    for (int r = 0; r < w->tableModel()->rowCount(); ++r)
        texts << w->tableModel()->cellText(r, ColText);
    EXPECT_EQ(texts, (QStringList{".text", "gap text", "header text", "overlay text", "section text"}));
}

TEST_F(StringsWindow, LongListsFilterAndSortOnTheWorker)
{
    // 150,000 strings "s0000000" .. "s0149999", one after another.
    std::vector<std::uint8_t> bytes;
    // Each record is eight characters and a zero, 9 bytes in all, so string i starts at offset 9 *
    // i. The bytes form no PE image, yet they are scanned in full.
    for (int i = 0; i < 150000; ++i) {
        char s[16];
        std::snprintf(s, sizeof s, "s%07d", i);
        bytes.insert(bytes.end(), s, s + 8);
        bytes.push_back(0);
    }
    mem.replace(bytes);
    auto* w = openIdle();
    ASSERT_EQ(w->Label_Count->text(), QStringLiteral("显示 150000 / 共 150000 条"));
    // Filter and sort are asked for back to back with no wait between, so the second request can
    // arrive while the first is being worked on, and the result must honour both. The expected
    // count is 3,691 matches below 100,000 plus 5 * 280 = 1,400 from 100,000 up.
    w->Edit_Filter->setText(QStringLiteral("99"));
    w->ListView1->header()->setSortIndicator(ColOffset, Qt::DescendingOrder);
    w->waitUntilIdle();
    // 5,091 of the numbers 0 to 149,999 written with seven digits hold "99".
    EXPECT_EQ(w->Label_Count->text(), QStringLiteral("显示 5091 / 共 150000 条"));
    EXPECT_EQ(w->tableModel()->cellText(0, ColText), QStringLiteral("s0149999"));
    // 9 * 149,999 = 1,349,991, which is 0x149967.
    EXPECT_EQ(w->tableModel()->cellText(0, ColOffset), QStringLiteral("00149967"));
    // Filtered a chunk at a time: every row holds the text, in order, none twice.
    const std::vector<std::uint32_t>& order = w->tableModel()->order();
    // Asserts, not expectations, so one bad row ends the test instead of printing thousands of
    // failures.
    for (std::size_t r = 0; r < order.size(); ++r) {
        ASSERT_TRUE(w->tableModel()->cellText(static_cast<int>(r), ColText).contains(QStringLiteral("99"))) << r;
        if (r > 0) {
            // Strictly falling entries rule out both a wrong order and a repeated row.
            ASSERT_LT(order[r], order[r - 1]) << r;
        }
    }
}

TEST_F(StringsWindow, CopiesTextOffsetOrRow)
{
    mem.replace(placesImage());
    auto* w = openIdle();
    // The UTF-16 row is chosen because its offset, RVA and kind all differ from the plain cases.
    selectRow(w, rowOf(w, QStringLiteral("wide at odd")));
    struct Case {
        QAction* action;
        const char* copied;
    };
    const Case cases[] = {
        {w->Action_CopyText, "wide at odd"},
        {w->Action_CopyOffset, "00000501"},
        {w->Action_CopyRow, "00000501\t00001101\t.text\tU\t11\twide at odd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copied);
        // Emptied each time, so text left from the previous action cannot pass for a new copy.
        QApplication::clipboard()->clear();
        c.action->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(c.copied));
    }
    // Ctrl+A and Ctrl+C: every row, whole.
    QTest::keyClick(w->ListView1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w->ListView1, Qt::Key_C, Qt::ControlModifier);
    // Rows are joined by line feeds with none after the last, unlike the text export, which ends
    // each row with one.
    EXPECT_EQ(QApplication::clipboard()->text(), kPlacesRows.join(QLatin1Char('\n')));
}

// The image is both written to disk and loaded under that path, because the window has to know
// which file is open to refuse saving over it. The save dialog is replaced by a function that
// returns a path set by the test.
TEST_F(StringsWindow, ExportsTheShownRowsAsTextOrCsv)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString opened = dir.filePath(QStringLiteral("places.exe"));
    {
        // The inner block closes the file, so its bytes are on disk before any export looks at it.
        const std::vector<std::uint8_t> bytes = placesImage();
        QFile f(opened);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        std::shared_ptr<std::uint8_t[]> data(new std::uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        // adopt takes the path along with the bytes; the later refusal depends on that path.
        mem.adopt(data, bytes.size(), QFile::encodeName(opened).toStdString());
    }
    auto* w = openIdle();
    w->Edit_Filter->setText(QStringLiteral("quoted"));
    QString chosen;
    // Captures chosen by reference: set it before each ExportClick, and keep it alive as long as
    // the window may ask.
    w->runSaveDialog = [&chosen](QFileDialog&) { return std::optional<QString>(chosen); };
    // A file that cannot be opened yields a marker text, so a missing export shows up as a plain
    // mismatch.
    const auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<unreadable>");
    };

    struct Case {
        const char* name;
        const char* expected;
    };
    // The extension picks the format, whatever its case. Text has no heading and ends lines with
    // LF; CSV has a heading and CRLF. A field holding a comma or quote is wrapped in quotes and
    // its own quotes are doubled, so data, \"quoted\" becomes \"data, \"\"quoted\"\"\".
    const Case cases[] = {
        {"shown.txt", "00000710\t00002010\t.data\tA\t14\tdata, \"quoted\"\n"},
        {"shown.CSV", "offset,rva,section,kind,length,text\r\n00000710,00002010,.data,A,14,\"data, \"\"quoted\"\"\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chosen = dir.filePath(QString::fromUtf8(c.name));
        w->ExportClick();
        w->waitUntilIdle();
        EXPECT_EQ(read(chosen), QString::fromUtf8(c.expected));
        // One row, not eight: the export follows the filter.
        EXPECT_EQ(w->Label_Status->text(), QStringLiteral("已导出 1 行到 ") + chosen);
    }

    // UTF-16 text is written as UTF-8; every row when nothing is filtered.
    w->Edit_Filter->clear();
    chosen = dir.filePath(QStringLiteral("all.txt"));
    w->ExportClick();
    w->waitUntilIdle();
    EXPECT_EQ(read(chosen), kPlacesRows.join(QLatin1Char('\n')) + QLatin1Char('\n'));

    // Never onto the opened file, by any spelling of its name.
    for (const QString& target : {opened, dir.path() + QStringLiteral("/./places.exe")}) {
        // The second target names the same file with \"/./\" in its path, so comparing the two
        // path strings as they stand would not catch it.
        SCOPED_TRACE(target.toStdString());
        chosen = target;
        // Cleared so that the refusal from the first target cannot satisfy the check for the
        // second.
        w->Label_Status->clear();
        w->ExportClick();
        w->waitUntilIdle();
        EXPECT_EQ(w->Label_Status->text(), QStringLiteral("不能保存到已打开的文件"));
        // Still 0x800 bytes, so the refusal came before the file was opened for writing and
        // truncated.
        EXPECT_EQ(QFile(opened).size(), 0x800);
    }
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(StringsWindow, EnterAndDoubleClickAskForTheBytes)
{
    mem.replace(placesImage());
    // The registration is a single shared pointer and this test points it at a local object, so
    // the previous one is kept and put back at the end.
    ViewRequests* before = viewRequests();
    ViewRequestHandlers handlers;
    setViewRequests(&handlers);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> asked;
    bool served = true;
    // Records what was asked and answers with served, which the test flips later to play a viewer
    // that cannot show the bytes.
    handlers.bytes = [&](std::uint64_t offset, std::uint64_t length) {
        asked.emplace_back(offset, length);
        return served;
    };
    auto* w = openIdle();
    w->ListView1->setFocus();
    selectRow(w, rowOf(w, QStringLiteral("wide at odd")));
    QTest::keyClick(w->ListView1, Qt::Key_Return);
    const int header = rowOf(w, QStringLiteral("header text"));
    // Mouse events go to the viewport, and visualRect gives the cell in the viewport's
    // coordinates.
    const QRect cell = w->ListView1->visualRect(w->tableModel()->index(header, ColText));
    // The single click makes the row current and must ask for nothing: the list of requests holds
    // just one entry for this row, from the double click.
    QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(w->ListView1->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    // A UTF-16 string's bytes are twice its length.
    EXPECT_EQ(asked, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0x501, 22}, {0x300, 11}}));
    EXPECT_NE(w->Label_Status->text(), QStringLiteral("十六进制视图不可用"));

    served = false;
    // The header row is still current, so the keypad's Enter asks a third time. The handler now
    // answers false, and the status line has to say so.
    QTest::keyClick(w->ListView1, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(w->Label_Status->text(), QStringLiteral("十六进制视图不可用"));
    setViewRequests(before);
}

TEST_F(StringsWindow, ClosingMidScanDoesNotWait)
{
    // 64 MiB of short strings: millions of them, far more than one part.
    std::vector<std::uint8_t> bytes(std::size_t{64} << 20);
    // Repeats \"abcde\" and a zero every 6 bytes. Five characters pass the default minimum of 4,
    // which makes about 11.2 million strings in 67,108,864 bytes.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (i % 6 == 5) ? 0 : static_cast<std::uint8_t>('a' + i % 6);
    mem.replace(bytes);
    bytes = {};
    auto* w = new Tfrm_STRINGS(mem, sink);
    w->show();
    QCoreApplication::processEvents();
    // Confirms that the scan is still running; otherwise the time measured below would say nothing
    // about closing in the middle of one.
    EXPECT_FALSE(w->scanFinished());
    QElapsedTimer timer;
    timer.start();
    w->close();
    // Deferred deletions are delivered by hand because the test runs no event loop that would do
    // it. The time limit thus covers the window's destruction as well as close().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_TRUE(windowsOf<Tfrm_STRINGS>().isEmpty());
}

TEST_F(StringsWindow, OpensFromTheToolsMenu)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("hello64.dll"));
    {
        // The block closes the file before the main window opens it by path.
        const std::vector<std::uint8_t> bytes = readTestData("hello64.dll");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    auto main = std::make_unique<TFrm_main>(sink);
    main->show();
    QAction* item = main->findChild<QAction*>(QStringLiteral("Action_Strings"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(main->Menu_Tools->menuAction()->isVisible());
    // Nothing before a file was chosen.
    item->trigger();
    EXPECT_TRUE(windowsOf<Tfrm_STRINGS>().isEmpty());
    main->openPath(path);
    item->trigger();
    // An assert, because first() on an empty list is not allowed.
    ASSERT_EQ(windowsOf<Tfrm_STRINGS>().size(), 1);
    Tfrm_STRINGS* w = windowsOf<Tfrm_STRINGS>().first();
    w->waitUntilIdle();
    // The same count as for this file loaded straight into mem, so opening it by path gives the
    // scan the same bytes.
    EXPECT_EQ(w->Label_Count->text(), QStringLiteral("显示 116 / 共 116 条"));
    // The main window serves the request through what the tools register.
    std::uint64_t askedAt = 0;
    main->requests.bytes = [&askedAt](std::uint64_t offset, std::uint64_t) {
        askedAt = offset;
        return true;
    };
    // Row 0 is the DOS stub's text at 0x4D, the first string in file order.
    w->showRowBytes(0);
    EXPECT_EQ(askedAt, 0x4Du);
    w->close();
    // Destroys the main window while askedAt, which its handler refers to, still exists; left to
    // the end of the scope, askedAt would go first.
    main.reset();
}

} // namespace
} // namespace vellumark::test
