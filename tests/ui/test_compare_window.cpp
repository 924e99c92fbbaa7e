// The comparison window: opened from the file menu, its tree of differences,
// the byte view in both alignments, a file dropped as B, and the export.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit_main.h"
#include "compare/FileCompare.h"
#include "core/analysis/ByteDiff.h"
#include "tests/support/TestData.h"
#include "tests/support/UiTest.h"
#include "views/compare/Unit_frm_COMPARE.h"
#include "widgets/HexView.h"

namespace vellumark::test {
namespace {

// Two sections; ".data" holds 0x200 bytes of `fill` at `dataAt`.
std::vector<std::uint8_t> pairImage(std::uint32_t stamp = 0x5F000000, std::uint32_t dataAt = 0x600,
                                    std::uint8_t fill = 0xAA)
{
    // Both sides of a comparison come from here, so two calls differ just where their arguments
    // do. With the defaults ".text" fills 0x400 to 0x5FF and ".data" fills 0x600 to 0x7FF, which
    // makes the file 0x800 bytes long; the offsets in the F8 test rest on that size.
    PeBuilder b;
    b.timeDateStamp(stamp);
    b.section(".text", 0x1000, 0x200, 0x400, 0x200);
    b.section(".data", 0x2000, 0x200, dataAt, 0x200, 0xC0000040);
    b.bytes(0x400, std::vector<std::uint8_t>(0x200, 0x90));
    b.bytes(dataAt, std::vector<std::uint8_t>(0x200, fill));
    return b.build();
}

// A DOS header whose e_lfanew (0x1000) lies past the file's 64 bytes.
std::vector<std::uint8_t> lfanewPastTheEnd()
{
    std::vector<std::uint8_t> v(64, 0);
    v[0] = 'M';
    v[1] = 'Z';
    // e_lfanew is the little-endian dword at offset 60, so 0x10 in its second byte gives 0x10 << 8
    // = 0x1000.
    v[61] = 0x10;
    return v;
}

// Each test gets its own fixture and so its own temporary directory. `mem` and `sink` come from
// UiTest: `mem` is the buffer that holds A, `sink` records the messages shown to the user. Tests
// build a window with open(), or by hand where B has to arrive another way, and then read the
// window's public widgets.
class CompareWindow : public UiTest {
protected:
    // Returns the full path for use as B or as a dialog's answer. The checks here are EXPECT and
    // not ASSERT because a fatal assertion can't be used in a function that returns a value.
    // Leaving the scope closes `f`, which flushes the bytes before a caller reads the path.
    QString writeFile(const QString& name, const std::vector<std::uint8_t>& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }
    // A window over A (as loaded) and B read from `pathB`, finished.
    Tfrm_COMPARE* open(const std::vector<std::uint8_t>& a, const QString& pathB)
    {
        // A has to be in `mem` before the window is constructed, as the window takes A from there.
        mem.replace(a);
        ImageBuffer b;
        // readComparable reports failure through its optional result, so nullopt means that `b`
        // now holds the file.
        EXPECT_EQ(readComparable(QFile::encodeName(pathB).toStdString(), b), std::nullopt);
        auto* w = new Tfrm_COMPARE(mem, sink, std::move(b));
        w->show();
        // Tests read the tree and the byte diff as soon as open() returns, so the comparison has
        // to be complete by then.
        w->waitUntilFinished();
        return w;
    }
    // The rows under the group whose title starts with `group`, as "item|A|B", depth first.
    static QStringList rows(const Tfrm_COMPARE* w, const QString& group)
    {
        // Only leaves give a row; the titles of the nodes above them become a prefix. Name under
        // the node of ".text" comes out as "节 .text / Name|.text|.text". Hidden state is not
        // looked at, so a test that expects no equal rows requires them to be absent from the
        // tree, not just hidden.
        QStringList out;
        // A std::function, because the lambda calls itself through the captured reference; an
        // `auto` variable could not be named in its own initializer.
        const std::function<void(const QTreeWidgetItem*, const QString&)> walk = [&](const QTreeWidgetItem* item,
                                                                                    const QString& prefix) {
            for (int i = 0; i < item->childCount(); ++i) {
                const QTreeWidgetItem* c = item->child(i);
                if (c->childCount())
                    walk(c, prefix + c->text(0) + QStringLiteral(" / "));
                else
                    out << prefix + c->text(0) + QLatin1Char('|') + c->text(1) + QLatin1Char('|') + c->text(2);
            }
        };
        // Group titles end in a count, as in "文件头（1 处不同）", hence the match on the beginning alone.
        // An empty `group` matches every title and so collects the rows of the whole tree.
        for (int g = 0; g < w->TreeView_Diff->topLevelItemCount(); ++g)
            if (w->TreeView_Diff->topLevelItem(g)->text(0).startsWith(group))
                walk(w->TreeView_Diff->topLevelItem(g), QString());
        return out;
    }
    static QTreeWidgetItem* findItem(const Tfrm_COMPARE* w, const QString& text)
    {
        const auto found = w->TreeView_Diff->findItems(text, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Plays the two events of a drag by hand. The enter event must be accepted first, since in a
    // real drag Qt delivers no drop to a widget that refused it. `mime` is only pointed to by both
    // events and has to outlive them. A failed ASSERT leaves this helper, not the calling test.
    static void drop(QWidget* w, const QString& path)
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }

    QTemporaryDir dir;
};

TEST_F(CompareWindow, TreeShowsTheDifferencesByGroup)
{
    // The stamps 5F000000 and 60000000 differ in a single header field, yet the total is 5: one
    // difference belongs to the file header and the other four to groups later in the summary.
    auto* w = open(pairImage(), writeFile("b.exe", pairImage(0x60000000)));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("比较文件"));
    ASSERT_TRUE(w->finished());
    EXPECT_TRUE(w->CheckBox_OnlyDiff->isChecked());
    EXPECT_TRUE(w->Label_Summary->text().startsWith(QStringLiteral("5 处不同（概要 0 处不同，DOS头 0 处不同，文件头 1 处不同，")))
        << w->Label_Summary->text().toStdString();
    EXPECT_EQ(w->Label_Summary->accessibleName(), w->Label_Summary->text());
    // The position is part of the check: the file header is the third group, after 概要 and DOS头,
    // and it keeps that index although both groups before it have no differences.
    EXPECT_EQ(w->TreeView_Diff->topLevelItem(2)->text(0), QStringLiteral("文件头（1 处不同）"));
    // Differing values are marked in the text, not only by colour.
    EXPECT_EQ(rows(w, QStringLiteral("文件头")), (QStringList{"≠ TimeDateStamp|5F000000|60000000"}));
    EXPECT_EQ(rows(w, QStringLiteral("DOS头")), QStringList{});

    // Every field, A beside B, once the box is cleared.
    QTest::mouseClick(w->CheckBox_OnlyDiff, Qt::LeftButton);
    // Fatal, because the rows checked next are equal ones that appear only while the box is clear.
    ASSERT_FALSE(w->CheckBox_OnlyDiff->isChecked());
    const QStringList all = rows(w, QStringLiteral("文件头"));
    // Equal values carry no "≠" in front of the name, so the exact text also proves that Machine
    // is not marked.
    EXPECT_TRUE(all.contains(QStringLiteral("Machine|014C|014C")));
    EXPECT_TRUE(all.contains(QStringLiteral("≠ TimeDateStamp|5F000000|60000000")));
    EXPECT_TRUE(rows(w, QStringLiteral("节表")).contains(QStringLiteral("节 .text / Name|.text|.text")));
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(CompareWindow, MovedSectionComparesEqualWhenAlignedBySection)
{
    // B's ".data" lies 0x200 further on with the same bytes.
    auto* w = open(pairImage(), writeFile("b.exe", pairImage(0x5F000000, 0x800)));
    // A load in the main window's buffer afterwards changes nothing the window reads.
    mem.replace(pairImage(0x12345678));
    // The move shows up as one changed field. The name, the virtual address and both sizes of
    // ".data" are the same in A and B, so nothing else may be listed for the section table.
    EXPECT_EQ(rows(w, QStringLiteral("节表")),
              (QStringList{"节 .data / ≠ PointerToRawData|00000600|00000800"}));
    // At the same offsets the moved bytes differ.
    ASSERT_NE(w->byteDiff(), nullptr);
    // The 0xAA bytes lie at 0x600 to 0x7FF in A but at 0x800 to 0x9FF in B. Compared offset by
    // offset they don't meet, which is what the section alignment further down has to undo.
    EXPECT_GT(w->byteDiff()->runCount, 0u);
    EXPECT_TRUE(w->Label_Runs->text().contains(QStringLiteral(" 处不同的字节段")));

    // The row looked for next has equal hashes, so it is in the tree only after the box is
    // cleared.
    QTest::mouseClick(w->CheckBox_OnlyDiff, Qt::LeftButton);
    QTreeWidgetItem* raw = nullptr;
    // More than one section can have a row with this text, so the parent's title picks the one
    // that belongs to ".data".
    for (QTreeWidgetItem* item : w->TreeView_Diff->findItems(QStringLiteral("原始数据 (SHA-256)"),
                                                              Qt::MatchExactly | Qt::MatchRecursive, 0))
        if (item->parent()->text(0) == QStringLiteral("节 .data"))
            raw = item;
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->text(1), raw->text(2));
    // Enter on the raw-data row opens the byte view there, section against section.
    w->TreeView_Diff->setCurrentItem(raw);
    w->TreeView_Diff->setFocus();
    QTest::keyClick(w->TreeView_Diff, Qt::Key_Return);
    // Enter changes the alignment as well as the page, so the test waits again and then asks for
    // byteDiff() anew instead of keeping the earlier pointer.
    w->waitUntilFinished();
    EXPECT_EQ(w->PageControl_Compare->currentIndex(), 1);
    EXPECT_EQ(w->ComboBox_Align->currentText(), QStringLiteral("按节对齐"));
    EXPECT_EQ(w->ComboBox_Section->currentText(), QStringLiteral("A .data ↔ B .data"));
    ASSERT_NE(w->byteDiff(), nullptr);
    // Same window and same bytes as above, but now zero runs: only the pairing of the offsets has
    // changed.
    EXPECT_EQ(w->byteDiff()->runCount, 0u);
    EXPECT_EQ(w->Label_Runs->text(), QStringLiteral("字节完全相同"));
    // Each side shows its own file offsets.
    EXPECT_TRUE(w->HexView_A->rowText(0).startsWith(QStringLiteral("00000600")));
    EXPECT_TRUE(w->HexView_B->rowText(0).startsWith(QStringLiteral("00000800")));
}

TEST_F(CompareWindow, F8GoesFromRunToRunInBothViews)
{
    // ".data" differs in its first byte only and B has 16 more bytes at its end.
    std::vector<std::uint8_t> b = pairImage();
    // Gives two runs: one byte at 0x600, where AA meets 00, and the 16 bytes that B has beyond A's
    // end at 0x800. Together that is the 17 bytes of the label.
    b[0x600] = 0x00;
    b.resize(b.size() + 16, 0x77);
    auto* w = open(pairImage(), writeFile("b.exe", b));
    ASSERT_NE(w->byteDiff(), nullptr);
    EXPECT_EQ(w->byteDiff()->runCount, 2u);
    EXPECT_EQ(w->Label_Runs->text(), QStringLiteral("2 处不同的字节段，共 17 字节"));
    w->PageControl_Compare->setCurrentIndex(1);
    // The keys are the window's shortcuts, which reach the active window only.
    QApplication::setActiveWindow(w);
    w->HexView_A->setFocus();
    struct Step {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        std::uint64_t start, length;
    };
    // The steps build on each other and can't be reordered: each key press starts from the
    // selection the one before it left. The third shows that F8 on the last run stays there and
    // doesn't wrap to the first.
    const Step steps[] = {
        {"first run", Qt::NoModifier, 0x600, 1},
        {"B's tail", Qt::NoModifier, 0x800, 16},
        {"past the last stays", Qt::NoModifier, 0x800, 16},
        {"back", Qt::ShiftModifier, 0x600, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        QTest::keyClick(w->HexView_A, Qt::Key_F8, s.modifiers);
        // The key goes to A's view while the selection is read from B's, which shows that both
        // follow. B is also the side that has bytes at 0x800; A ends just before that offset.
        EXPECT_EQ(w->HexView_B->selectionStart(), s.start);
        EXPECT_EQ(w->HexView_B->selectionLength(), s.length);
    }
    EXPECT_EQ(w->HexView_A->selectionStart(), 0x600u);
    // The views scroll together.
    w->HexView_B->verticalScrollBar()->setValue(20);
    EXPECT_EQ(w->HexView_A->verticalScrollBar()->value(), 20);
}

TEST_F(CompareWindow, DroppedFileBecomesBAndAFailingOneSaysWhy)
{
    // This window is built without a B, so it starts with the hint to drop a file. A is loaded
    // first, as in open().
    mem.replace(pairImage());
    auto* w = new Tfrm_COMPARE(mem, sink);
    w->show();
    EXPECT_TRUE(w->Label_Summary->text().contains(QStringLiteral("拖到此窗口")));

    const QString notPe = writeFile("notes.txt", std::vector<std::uint8_t>(100, 'x'));
    // No wait follows this drop: the reason must already be in the label when the event has been
    // handled. The file is 100 bytes of 'x', so it fails on its first two bytes.
    drop(w, notPe);
    EXPECT_FALSE(w->Label_Notes->isHidden());
    EXPECT_EQ(w->Label_Notes->text().toStdString(),
              (QStringLiteral("无法比较 ") + notPe + QStringLiteral("：文件不以 \"MZ\" 开头")).toStdString());
    EXPECT_EQ(w->comparison(), nullptr);

    // The same window must recover from the failed drop: the good file gives the 5 differences
    // that open() gives for this pair, and the old note disappears.
    drop(w, writeFile("b.exe", pairImage(0x60000000)));
    w->waitUntilFinished();
    ASSERT_NE(w->comparison(), nullptr);
    EXPECT_EQ(w->comparison()->totalDifferences, 5u);
    EXPECT_TRUE(w->Label_Notes->isHidden());
    EXPECT_TRUE(w->Label_Files->text().endsWith(QStringLiteral("b.exe")));
    EXPECT_TRUE(sink.messages().empty()) << "the window says it in its own text";
}

TEST_F(CompareWindow, IdenticalFilesSaySo)
{
    auto* w = open(pairImage(), writeFile("b.exe", pairImage()));
    EXPECT_TRUE(w->Label_Summary->text().startsWith(QStringLiteral("0 处不同：两个文件相同")));
    EXPECT_EQ(w->Label_Runs->text(), QStringLiteral("字节完全相同"));
    // All 12 groups stay in the tree although none has a row. This is checked apart from the rows
    // because rows() gives an empty list both for an empty group and for a missing one.
    EXPECT_EQ(w->TreeView_Diff->topLevelItemCount(), 12);
    EXPECT_EQ(rows(w, QString()), QStringList{});
}

TEST_F(CompareWindow, ExportWritesTheDifferencesNeverOntoAOrB)
{
    const QString pathB = writeFile("b.exe", pairImage(0x60000000));
    auto* w = open(pairImage(), pathB);
    const QString out = dir.filePath(QStringLiteral("diff.txt"));
    // The hook stands in for the modal file dialog and returns the chosen path. It captures the
    // path by value, since the window keeps the function after this statement.
    w->runSaveDialog = [out](QFileDialog&) { return std::optional<QString>(out); };
    QTest::mouseClick(w->Btn_Export, Qt::LeftButton);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The box for differences only is still ticked, so the export has the heading with its count
    // and then one tab-separated line for each difference. Machine is equal on both sides and must
    // not appear.
    EXPECT_TRUE(text.contains(QStringLiteral("[文件头] 1 处不同\n≠ TimeDateStamp\t5F000000\t60000000\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Machine")));

    // B's bytes are kept from before the second export, so that the test can tell a refusal from a
    // write that happens along with the message.
    const QByteArray before = [&] {
        QFile b(pathB);
        b.open(QIODevice::ReadOnly);
        return b.readAll();
    }();
    w->runSaveDialog = [pathB](QFileDialog&) { return std::optional<QString>(pathB); };
    QTest::mouseClick(w->Btn_Export, Qt::LeftButton);
    EXPECT_EQ(sink.messages(), (std::vector<std::string>{"不能保存到已打开的文件"}));
    QFile b(pathB);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), before);
}

TEST_F(CompareWindow, FileMenuOpensItWithTheChosenFileAsB)
{
    auto main = std::make_unique<TFrm_main>(sink);
    main->show();
    QAction* compare = main->Action_Compare;
    EXPECT_TRUE(compare->isVisible());
    EXPECT_EQ(compare->text(), QStringLiteral("比较文件…"));
    const QString a = writeFile("a.exe", pairImage());
    // The main window loads A through its own open button, with the dialog answered by the hook.
    // The loop below replaces the hook so that the menu action gets B instead.
    main->runOpenDialog = [a](QFileDialog&) { return std::optional<QString>(a); };
    QTest::mouseClick(main->SpeedButton1, Qt::LeftButton);
    ASSERT_TRUE(sink.messages().empty());

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> messages;
        int windows;
    };
    // The failing file comes first because open comparison windows are counted: it has to leave
    // none, and a window from the valid case would spoil that count.
    const Case cases[] = {
        {"e_lfanew past the end", lfanewPastTheEnd(), {"无法比较该文件：e_lfanew 指向文件之外"}, 0},
        {"a valid file", pairImage(0x60000000), {}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        sink.clear();
        const QString b = writeFile(QStringLiteral("b-") + QString::fromLatin1(k.name) + QStringLiteral(".exe"), k.bytes);
        main->runOpenDialog = [b](QFileDialog&) { return std::optional<QString>(b); };
        compare->trigger();
        EXPECT_EQ(sink.messages(), k.messages);
        const auto windows = windowsOf<Tfrm_COMPARE>();
        // Fatal, because first() on an empty list is invalid.
        ASSERT_EQ(windows.size(), k.windows);
        if (k.windows) {
            windows.first()->waitUntilFinished();
            EXPECT_EQ(windows.first()->comparison()->totalDifferences, 5u);
            EXPECT_TRUE(windows.first()->Label_Files->text().startsWith(QStringLiteral("A：") + a));
        }
    }
    main.reset();
}

} // namespace
} // namespace vellumark::test
