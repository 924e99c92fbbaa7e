// The decoder dialogs of the NT headers view: what each marks for a header
// value, their fixed texts, their read-only panel, and the time-stamp dialog's
// locale-formatted UTC date and time.

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/UiTest.h"
#include "views/headers/Unit_frm_FILE_Machine.h"
#include "views/headers/Unit_frm_File_Chara.h"
#include "views/headers/Unit_frm_OPTIONAL_DllCharacteristics.h"
#include "views/headers/Unit_frm_OPTIONAL_Magic.h"
#include "views/headers/Unit_frm_OPTIONAL_Subsystem.h"
#include "views/headers/Unit_frm_TimedateStamp.h"

namespace vellumark::test {
namespace {

using Kind = PeBuilder::Kind;
using Rows = std::vector<int>;
const std::vector<std::string> kNone;
// The subsystem and DLL characteristics dialogs each report an unknown layout twice when opened,
// so one dialog accounts for both entries.
const std::vector<std::string> kUnsupportedTwice{"不支持的系统", "不支持的系统"};

// Item indexes in these tests are positions in this list, that is, the order of the buttons as
// children of the group. A missing group records a failure and gives an empty list, which callers
// can loop over.
QList<QRadioButton*> radioItems(QWidget* dialog)
{
    auto* group = dialog->findChild<QGroupBox*>(QStringLiteral("DBRadioGroup1"));
    EXPECT_NE(group, nullptr);
    return group ? group->findChildren<QRadioButton*>() : QList<QRadioButton*>{};
}

// May return null after recording the failure, so callers have to test the pointer before using
// it.
QListWidget* checkList(QWidget* dialog)
{
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("CheckListBox1"));
    EXPECT_NE(list, nullptr);
    return list;
}

// Indexes of the selected radio items: more than one would be a fault too.
Rows selectedItems(QWidget* dialog)
{
    Rows out;
    const auto items = radioItems(dialog);
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->isChecked())
            out.push_back(i);
    return out;
}

Rows checkedRows(QWidget* dialog)
{
    Rows out;
    if (QListWidget* list = checkList(dialog))
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->checkState() == Qt::Checked)
                out.push_back(row);
    return out;
}

// Serves both kinds of dialog: it takes the texts of whichever widget is there. Neither lookup is
// an expectation, because a dialog with radio buttons need not have a check list; if both are
// missing, the empty result fails against the expected texts.
QStringList itemTexts(QWidget* dialog)
{
    QStringList out;
    if (auto* group = dialog->findChild<QGroupBox*>(QStringLiteral("DBRadioGroup1")))
        for (QRadioButton* b : group->findChildren<QRadioButton*>())
            out << b->text();
    if (auto* list = dialog->findChild<QListWidget*>(QStringLiteral("CheckListBox1")))
        for (int row = 0; row < list->count(); ++row)
            out << list->item(row)->text();
    return out;
}

std::vector<std::string> utf8List(std::initializer_list<const char*> texts)
{
    return std::vector<std::string>(texts.begin(), texts.end());
}

// Converted because GoogleTest prints std::string as readable text when a comparison fails.
std::vector<std::string> toStd(const QStringList& texts)
{
    std::vector<std::string> out;
    for (const QString& t : texts)
        out.push_back(t.toStdString());
    return out;
}

// The default locale for one test, restored afterwards.
class DefaultLocale {
public:
    // `m_saved` has no initializer of its own and doesn't need one: members are constructed before
    // this body runs, and a default-constructed QLocale is the current default. It therefore holds
    // the old locale by the time setDefault() replaces it.
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

const QLocale kEnglishUS(QLocale::English, QLocale::UnitedStates);
const QLocale kChineseChina(QLocale::Chinese, QLocale::China);

// The dialogs read the header from `mem` and mark their items when shown, so a test has to load
// its image before it calls open().
class DecoderDialogs : public UiTest {
protected:
    template <class Dialog>
    Dialog* open()
    {
        // The caller gets a plain pointer and closes the dialog itself where a loop opens many of
        // them.
        auto* d = new Dialog(mem, sink);
        d->show();
        return d;
    }
};

TEST_F(DecoderDialogs, MachineSelectsTheItemOfItsValueOnly)
{
    struct Case {
        const char* name;
        std::uint16_t machine;
        Rows selected;
    };
    // The last two are real machine types for which the dialog has no button; they must leave all
    // buttons clear and not fall back to the first one.
    const Case cases[] = {
        {"I386", 0x014C, {0}},
        {"AMD64", 0x8664, {1}},
        {"IA64", 0x0200, {2}},
        {"ARM without an item", 0x01C0, {}},
        {"ARM64 without an item", 0xAA64, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        load(PeBuilder().machine(c.machine));
        auto* d = open<Tfrm_Machine>();
        EXPECT_EQ(selectedItems(d), c.selected);
        // itemIndex() has to agree with the buttons, with -1 for no selection.
        EXPECT_EQ(d->itemIndex(), c.selected.empty() ? -1 : c.selected.front());
        EXPECT_EQ(sink.messages(), kNone);
        d->close();
    }
}

TEST_F(DecoderDialogs, CharacteristicsChecksTheRowOfEverySetBit)
{
    struct Case {
        const char* name;
        std::uint16_t characteristics;
        Rows checked;
    };
    // The row equals the bit up to bit 5, and from bit 7 on it is the bit minus 1, as bit 6 has no
    // row. So 0x2022, bits 1, 5 and 13, checks rows 1, 5 and 12, and all sixteen bits together
    // check just fifteen rows.
    const Case cases[] = {
        {"executable, 32-bit", 0x0102, {1, 7}},
        {"dll, large address aware", 0x2022, {1, 5, 12}},
        {"0x0040 has no row", 0x0040, {}},
        {"every bit", 0xFFFF, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    };
    // The file header is laid out alike in PE32 and PE32+, so each case must give the same rows in
    // both.
    for (Kind kind : {Kind::PE32, Kind::PE32Plus}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kind == Kind::PE32 ? " / PE32" : " / PE32+"));
            sink.clear();
            load(PeBuilder(kind).characteristics(c.characteristics));
            auto* d = open<Tfrm_Characteristics>();
            EXPECT_EQ(checkedRows(d), c.checked);
            EXPECT_EQ(sink.messages(), kNone);
            d->close();
        }
    }
}

TEST_F(DecoderDialogs, MagicTellsRomImagesFromEveryOtherWithoutTheTag)
{
    struct Case {
        const char* name;
        Kind kind;
        std::uint16_t magic;
        Rows selected;
    };
    // Only 0x0107 selects the second item. Unlike the subsystem and DLL characteristics dialogs,
    // this one gives no message for a Magic that is neither PE32 nor PE32+.
    const Case cases[] = {
        {"PE32", Kind::PE32, 0x010B, {0}},
        {"PE32+", Kind::PE32Plus, 0x020B, {0}},
        {"ROM image, silently", Kind::PE32, 0x0107, {1}},
        {"any other Magic is an ordinary image", Kind::PE32, 0x1234, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.clear();
        load(PeBuilder(c.kind).magic(c.magic));
        auto* d = open<TFrm_Magic>();
        EXPECT_EQ(selectedItems(d), c.selected);
        EXPECT_EQ(sink.messages(), kNone);
        d->close();
    }
}

TEST_F(DecoderDialogs, SubsystemSelectsByValueAlikeForBothLayouts)
{
    struct Case {
        const char* name;
        std::uint16_t subsystem;
        Rows selected;
    };
    // Items 0 to 7 stand for the values 0, 1, 2, 3, 5, 7, 8 and 9, so the value and the index part
    // ways after 3: 5 is item 4 and 9 is item 7. The gaps at 4 and 6 and the values from 10 on
    // select nothing.
    const Case cases[] = {
        {"unknown is item 0", 0, {0}},
        {"Windows GUI", 2, {2}},
        {"OS/2 console is item 4", 5, {4}},
        {"Windows CE GUI is item 7", 9, {7}},
        {"4 has no item", 4, {}},
        {"6 has no item", 6, {}},
        {"EFI application", 10, {}},
        {"16", 16, {}},
    };
    for (Kind kind : {Kind::PE32, Kind::PE32Plus}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kind == Kind::PE32 ? " / PE32" : " / PE32+"));
            sink.clear();
            load(PeBuilder(kind).subsystem(c.subsystem));
            auto* d = open<Tfrm_Subsystem>();
            EXPECT_EQ(selectedItems(d), c.selected);
            EXPECT_EQ(sink.messages(), kNone);
            d->close();
        }
    }
}

TEST_F(DecoderDialogs, DllCharacteristicsChecksRowsAlikeForBothLayouts)
{
    struct Case {
        const char* name;
        std::uint16_t flags;
        Rows checked;
    };
    // Bits 4 and 5 have no row, so rows 4 to 13 stand for bits 6 to 15. 0x8140 is bits 6, 8 and 15
    // and checks rows 4, 6 and 13; 0x8160 adds bit 5 and changes nothing; 0x1000 is bit 12, row
    // 10.
    const Case cases[] = {
        {"dynamic base, NX, terminal server", 0x8140, {4, 6, 13}},
        {"0x0020 has no row", 0x8160, {4, 6, 13}},
        {"0x0010 and 0x0020 have no row", 0x0030, {}},
        {"a reserved row", 0x1000, {10}},
    };
    for (Kind kind : {Kind::PE32, Kind::PE32Plus}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kind == Kind::PE32 ? " / PE32" : " / PE32+"));
            sink.clear();
            load(PeBuilder(kind).dllCharacteristics(c.flags));
            auto* d = open<Tfrm_DllCharacteristics>();
            EXPECT_EQ(checkedRows(d), c.checked);
            EXPECT_EQ(sink.messages(), kNone);
            d->close();
        }
    }
}

TEST_F(DecoderDialogs, UnknownMagicShowsUnsupportedTwiceAndMarksNothing)
{
    // 0x0107 is a value the Magic dialog knows, but it is neither of the two layouts these dialogs
    // can read. The subsystem and the flags are set to values that would mark items, so an empty
    // result shows that they weren't read.
    load(PeBuilder().magic(0x0107).subsystem(2).dllCharacteristics(0xFFFF));

    auto* subsystem = open<Tfrm_Subsystem>();
    EXPECT_EQ(selectedItems(subsystem), Rows{});
    EXPECT_EQ(sink.messages(), kUnsupportedTwice);
    EXPECT_EQ(sink.errorReports(), kNone);

    // Without this the second dialog's two messages would be added to the first one's and the list
    // would hold four.
    sink.clear();
    auto* dll = open<Tfrm_DllCharacteristics>();
    EXPECT_EQ(checkedRows(dll), Rows{});
    EXPECT_EQ(sink.messages(), kUnsupportedTwice);
}

TEST_F(DecoderDialogs, HeadersOutsideTheBufferMarkNothing)
{
    // A 64-byte "MZ" file whose e_lfanew points far past its end.
    load(PeBuilder().resize(64).rawLfanew(0x1000));
    // Confirms that the edits after resize() did not make the file grow again; with a longer
    // buffer the header could lie inside it and the test would prove nothing.
    ASSERT_EQ(mem.size(), 64u);

    EXPECT_EQ(selectedItems(open<Tfrm_Machine>()), Rows{});
    EXPECT_EQ(checkedRows(open<Tfrm_Characteristics>()), Rows{});
    EXPECT_EQ(selectedItems(open<TFrm_Magic>()), Rows{});
    EXPECT_EQ(sink.messages(), kNone);

    // Without a readable Magic the platform tag is unknown, evaluated twice.
    EXPECT_EQ(selectedItems(open<Tfrm_Subsystem>()), Rows{});
    EXPECT_EQ(checkedRows(open<Tfrm_DllCharacteristics>()), Rows{});
    // The sink isn't cleared in this test, so these are two messages from each of the last two
    // dialogs. The three opened before them added none, as checked above.
    EXPECT_EQ(sink.messages(), std::vector<std::string>(4, "不支持的系统"));
    EXPECT_EQ(sink.errorReports(), kNone);
}

TEST_F(DecoderDialogs, CaptionsAndItemTextsAreExact)
{
    load(PeBuilder());
    struct Case {
        const char* name;
        // A function and not a finished dialog, so that each dialog is created inside the loop,
        // under its own trace name, and closed before the next one opens.
        std::function<QWidget*()> open;
        const char* caption;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"machine", [&] { return open<Tfrm_Machine>(); }, "运行平台",
         utf8List({"IMAGE_FILE_MACHINE_I386  <X86>", "IMAGE_FILE_MACHINE_AMD64  <X64>",
                   "IMAGE_FILE_MACHINE_IA64  <Intel Itanium>"})},
        {"characteristics", [&] { return open<Tfrm_Characteristics>(); }, "文件属性",
         utf8List({"IMAGE_FILE_RELOCS_STRIPPED  <重定位信息被移除，文件必须加载先前的基地址>",
                   "IMAGE_FILE_EXECUTABLE_IMAGE  <文件可执行>",
                   "IMAGE_FILE_LINE_NUMS_STRIPPED  <行号被移除>",
                   "IMAGE_FILE_LOCAL_SYMS_STRIPPED  <符号被移除>",
                   "IMAGE_FILE_AGGRESIVE_WS_TRIM  <切边工作台>",
                   "IMAGE_FILE_LARGE_ADDRESS_AWARE  <程序能处理大于2G的地址>",
                   "IMAGE_FILE_BYTES_REVERSED_LO  <低位机器字的字节被反转>",
                   "IMAGE_FILE_32BIT_MACHINE  <32位机器>",
                   "IMAGE_FILE_DEBUG_STRIPPED  <.dbg文件的调试信息被移除>",
                   "IMAGE_FILE_REMOVABLE_RUN_FROM_SWAP  <如果在移动介质中,拷到交换文件中运行>",
                   "IMAGE_FILE_NET_RUN_FROM_SWAP  <如果在网络中,拷到交换文件中运行>",
                   "IMAGE_FILE_SYSTEM  <系统文件>",
                   "IMAGE_FILE_DLL  <文件是一个dll>",
                   "IMAGE_FILE_UP_SYSTEM_ONLY  <文件只能运行在单处理器上>",
                   "IMAGE_FILE_BYTES_REVERSED_HI  <高位机器字的字节被反转>"})},
        {"magic", [&] { return open<TFrm_Magic>(); }, "标志",
         utf8List({"IMAGE_NT_OPTIONAL_HDR_MAGIC  <普通可执行文件>", "IMAGE_ROM_OPTIONAL_HDR_MAGIC ROM   <ROM文件>"})},
        {"subsystem", [&] { return open<Tfrm_Subsystem>(); }, "界面子系统的取值和含义",
         utf8List({"IMAGE_SUBSYSTEM_UNKNOWN  <未知的子系统>",
                   "IMAGE_SUBSYSTEM_NATIVE  <不需要子系统（如驱动程序）>",
                   "IMAGE_SUBSYSTEM_WINDOWS_GUI  <Windows图形界面>",
                   "IMAGE_SUBSYSTEM_WINDOWS_CUI  <Windows控制台界面>",
                   "IMAGE_SUBSYSTEM_OS2_CUI  <OS2控制台界面>",
                   "IMAGE_SUBSYSTEM_POSIX_CUI  <POSIX控制台界面>",
                   "IMAGE_SUBSYSTEM_NATIVE_WINDOWS  <不需要子系统>",
                   "IMAGE_SUBSYSTEM_WINDOWS_CE_GUI  <Windows CE图形界面>"})},
        {"dll characteristics", [&] { return open<Tfrm_DllCharacteristics>(); }, "函数何时被调用",
         utf8List({"Reserved  <保留>",
                   "Reserved  <保留>",
                   "Reserved  <保留>",
                   "Reserved  <保留>",
                   "IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE  <DLL 可以在加载时间重新定位>",
                   "IMAGE_DLLCHARACTERISTICS_FORCE_INTEGRITY  <强制进行代码完整性检查>",
                   "IMAGE_DLLCHARACTERISTICS_NX_COMPAT  <该图像与数据执行预防 （DEP） 兼容>",
                   "IMAGE_DLLCHARACTERISTICS_NO_ISOLATION  <图像是隔离意识，但不应孤立>",
                   "IMAGE_DLLCHARACTERISTICS_NO_SEH  <图像不使用结构化异常处理 （SEH）。此图像中无法调用处理程序>",
                   "IMAGE_DLLCHARACTERISTICS_NO_BIND  <不绑定图像>",
                   "Reserved  <保留>",
                   "IMAGE_DLLCHARACTERISTICS_WDM_DRIVER  <WDM 驱动程序>",
                   "Reserved  <保留>",
                   "IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE  <图像是终端服务器知道>"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* d = c.open();
        EXPECT_EQ(d->windowTitle().toStdString(), c.caption);
        EXPECT_EQ(toStd(itemTexts(d)), c.texts);
        // A fixed dialog border: no resizing.
        EXPECT_EQ(d->minimumSize(), d->maximumSize());
        EXPECT_FALSE(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        d->close();
    }
}

TEST_F(DecoderDialogs, MouseAndKeyboardChangeNoMark)
{
    // Starts with machine item 0 and characteristics row 1 marked, so that both marked and
    // unmarked items can be tried.
    load(PeBuilder().machine(0x014C).characteristics(0x0002));

    auto* machine = open<Tfrm_Machine>();
    // The clicks below use real item geometry, so the window has to be on screen and laid out
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(machine));
    const auto items = radioItems(machine);
    ASSERT_EQ(items.size(), 3);
    for (QRadioButton* item : items) {
        // Three ways to toggle a button: a click 6 pixels from the left edge, where the indicator
        // is, one at the centre, and the space key. Going through all items means that the last
        // ones tried are those that should stay clear.
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(6, item->height() / 2));
        QTest::mouseClick(item, Qt::LeftButton);
        QTest::keyClick(item, Qt::Key_Space);
    }
    EXPECT_EQ(selectedItems(machine), Rows{0});

    auto* chara = open<Tfrm_Characteristics>();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chara));
    QListWidget* list = checkList(chara);
    ASSERT_NE(list, nullptr);
    // Row 0 starts clear and row 1 checked, so input is shown neither to set a mark nor to remove
    // one.
    for (int row : {0, 1}) {
        const QRect rect = list->visualItemRect(list->item(row));
        // Across the check box and the text of the row.
        for (int x = rect.left() + 1; x < rect.left() + 40; x += 3) {
            // Item views take mouse input on their viewport, and visualItemRect() is in viewport
            // coordinates, so the point needs no mapping. The check follows each click, because
            // two toggles would cancel out and hide the change.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(x, rect.center().y()));
            EXPECT_EQ(checkedRows(chara), Rows{1}) << "row " << row << " x " << x;
        }
        // The space key acts on the current item, so the row is made current first.
        list->setCurrentRow(row);
        QTest::keyClick(list, Qt::Key_Space);
    }
    EXPECT_EQ(checkedRows(chara), Rows{1});
}

TEST_F(DecoderDialogs, ANewDialogStartsUnmarked)
{
    // Both values would mark something if they were read: item 0 and all fifteen rows. Empty
    // dialogs therefore show that construction alone doesn't evaluate the header.
    load(PeBuilder().machine(0x014C).characteristics(0xFFFF));
    // Not shown yet, so FormShow has not run.
    auto* machine = new Tfrm_Machine(mem, sink);
    auto* chara = new Tfrm_Characteristics(mem, sink);
    EXPECT_EQ(selectedItems(machine), Rows{});
    EXPECT_EQ(machine->itemIndex(), -1);
    EXPECT_EQ(checkedRows(chara), Rows{});
    // Deleted by hand, as these dialogs are never shown or closed.
    delete machine;
    delete chara;
}

TEST(TimeFormatWithoutZone, DropsTheZoneAndWhatFramesIt)
{
    struct Case {
        const char* format;
        const char* expected;
    };
    // "t" is the zone in a Qt time format. Removing it must also remove brackets, a comma or a
    // space that would be left dangling at either end, while one space stays between two remaining
    // parts: "HH t mm" becomes "HH mm". In quoted text a doubled quote is a literal apostrophe, so
    // 'o''t' is one literal and keeps its t.
    const Case cases[] = {
        {"h:mm:ss AP t", "h:mm:ss AP"},
        {"t HH:mm:ss", "HH:mm:ss"},
        {"HH:mm:ss", "HH:mm:ss"},
        {"Bh:mm:ss [t]", "Bh:mm:ss"},
        {"H:mm:ss (t)", "H:mm:ss"},
        {"h:mm:ss AP, t", "h:mm:ss AP"},
        {"t APh:mm:ss", "APh:mm:ss"},
        {"H時mm分ss秒 t", "H時mm分ss秒"},
        {"HH t mm", "HH mm"},
        // Quoted text is literal, t included.
        {"'Klock' H.mm:ss (t)", "'Klock' H.mm:ss"},
        {"H 'at' mm 'o''t' t", "H 'at' mm 'o''t'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(timeFormatWithoutZone(QString::fromUtf8(c.format)).toStdString(), c.expected);
    }
    // These two use the long formats of Qt's own locale data, the same two locales the time-stamp
    // test below depends on.
    EXPECT_EQ(timeFormatWithoutZone(kEnglishUS.timeFormat(QLocale::LongFormat)).toStdString(), "h:mm:ss AP");
    EXPECT_EQ(timeFormatWithoutZone(kChineseChina.timeFormat(QLocale::LongFormat)).toStdString(), "HH:mm:ss");
}

TEST_F(DecoderDialogs, TimeStampStartsWithPlaceholdersInReadOnlyEdits)
{
    // Never shown here, so the edits still hold their initial texts. This dialog takes no image
    // buffer; its value comes in through `dd`.
    auto* d = new Tfrm_TimedateStamp(sink);
    EXPECT_EQ(editText(d, "Edit_Date").toStdString(), "xxxx/xx/xx");
    EXPECT_EQ(editText(d, "Edit_Time").toStdString(), "HH:MM:SS");
    EXPECT_TRUE(d->Edit_Date->isReadOnly());
    EXPECT_TRUE(d->Edit_Time->isReadOnly());
    EXPECT_TRUE(d->windowTitle().isEmpty());
    EXPECT_EQ(d->windowModality(), Qt::ApplicationModal);
    delete d;
}

TEST_F(DecoderDialogs, TimeStampShowsTheUtcDateAndTimeInTheUsersFormats)
{
    struct Case {
        const char* name;
        std::uint32_t dd;
        const char* usDate;
        const char* usTime;
        const char* cnDate;
        const char* cnTime;
    };
    // 0x80000000 is 2^31 seconds after 1970, in January 2038; read as a signed number it would
    // land in 1901. The US short date has a two-digit year, so "2/7/06" is 2106, as the Chinese
    // column shows in full.
    const Case cases[] = {
        {"5F5E1000", 0x5F5E1000, "9/13/20", "12:26:40 PM", "2020/9/13", "12:26:40"},
        {"80000000 is unsigned", 0x80000000, "1/19/38", "3:14:08 AM", "2038/1/19", "03:14:08"},
        {"FFFFFFFF", 0xFFFFFFFF, "2/7/06", "6:28:15 AM", "2106/2/7", "06:28:15"},
        {"0", 0, "1/1/70", "12:00:00 AM", "1970/1/1", "00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Set before the dialog is made and shown, and restored at the end of this block, so
            // the Chinese round starts from the original default and not from this one.
            DefaultLocale locale(kEnglishUS);
            auto* d = new Tfrm_TimedateStamp(sink);
            // Has to come before show(), which replaces the placeholders with the formatted date
            // and time.
            d->dd = c.dd;
            d->show();
            EXPECT_EQ(editText(d, "Edit_Date").toStdString(), c.usDate);
            EXPECT_EQ(editText(d, "Edit_Time").toStdString(), c.usTime);
            d->close();
        }
        {
            DefaultLocale locale(kChineseChina);
            auto* d = new Tfrm_TimedateStamp(sink);
            d->dd = c.dd;
            d->show();
            EXPECT_EQ(editText(d, "Edit_Date").toStdString(), c.cnDate);
            EXPECT_EQ(editText(d, "Edit_Time").toStdString(), c.cnTime);
            d->close();
        }
    }
    EXPECT_EQ(sink.entries, std::vector<RecordingSink::Entry>{});
}

} // namespace
} // namespace vellumark::test
