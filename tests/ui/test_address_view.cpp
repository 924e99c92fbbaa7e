// The address calculator window: the ImageBase line, the key filter of the
// three address edits, and what each button writes or reports.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <string>
#include <vector>

#include "tests/support/UiTest.h"
#include "views/address/Unit_frm_ADDR.h"

using namespace vellumark;
using namespace vellumark::test;
using Kind = RecordingSink::Kind;
using Entries = std::vector<RecordingSink::Entry>;

namespace {

// Drives the address calculator through its widgets, found by object name, and checks both what
// the edits show and what reaches the recording sink. Each test builds a PE image in memory, loads
// it into the fixture's buffer and opens a window over that buffer. A conversion test then fills
// one address edit, presses the button that belongs to it, and compares all five edits with the
// expected texts. Since the window keeps using the shared buffer, loading a second image under an
// open window shows which values are read at opening and which at the press.
const char* const kAddressEdits[] = {"LabeledEdit_VA", "LabeledEdit_RVA", "LabeledEdit_Offset"};
// The order is that of the expected lists below: VA, RVA, Offset, then the section name and the
// bytes.
const char* const kAllEdits[] = {"LabeledEdit_VA", "LabeledEdit_RVA", "LabeledEdit_Offset", "LabeledEdit1",
                                 "LabeledEdit2"};

// PE32, ImageBase 00400000.
PeBuilder pe32Image()
{
    PeBuilder b(PeBuilder::Kind::PE32);
    // An RVA maps to a file offset by its distance from the section start: 0x401A lies 0x1A into
    // .data, which gives 0xC00 + 0x1A = 0xC1A.
    b.section(".text", 0x1000, 0x800, 0x400, 0x800);
    b.section(".data", 0x4000, 0x1000, 0xC00, 0x200);
    b.section("\xE9t\xE9", 0x6000, 0x100, 0xE00, 0x100); // name bytes above 0x7F
    b.bytes(0x400, {0x4D, 0x5A, 0x90, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00});
    b.bytes(0xC1A, {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F});
    // Ends the file with the third section's data at 0xF00, so a read at 0xEFA finds just 6 bytes.
    b.resize(0xF00);
    return b;
}

// PE32+, ImageBase 0x140000000.
PeBuilder pe32PlusImage()
{
    PeBuilder b(PeBuilder::Kind::PE32Plus);
    b.section(".text", 0x1000, 0x800, 0x400, 0x800);
    b.bytes(0x400, {0x4D, 0x5A, 0x90, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00});
    return b;
}

// Adds lookups by object name to the window fixture. Those for edits, buttons and labels record a
// failure naming the missing control, so a renamed widget shows up by name.
class AddressViewTest : public UiTest {
protected:
    TFrm_Addr* open(const PeBuilder& image)
    {
        load(image);
        // No test deletes the window: it has to go away once closed, since TearDown closes what is
        // still open and reports whatever top-level window remains.
        auto* w = new TFrm_Addr(mem, sink);
        w->show();
        return w;
    }
    static QLineEdit* edit(QWidget* w, const char* name)
    {
        auto* e = w->findChild<QLineEdit*>(QString::fromLatin1(name));
        EXPECT_NE(e, nullptr) << name;
        return e;
    }
    static QPushButton* button(QWidget* w, const char* name)
    {
        auto* b = w->findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    static QPushButton* buttonOf(QWidget* w, const std::string& editName)
    {
        // Takes the part after the underscore, so LabeledEdit_VA leads to Btn_VA. This works for
        // the names in kAddressEdits; the two result edits have no underscore and no button.
        const std::string suffix = editName.substr(editName.find('_') + 1);
        return button(w, ("Btn_" + suffix).c_str());
    }
    static QStringList allEdits(QWidget* w)
    {
        QStringList texts;
        for (const char* name : kAllEdits)
            texts << editText(w, name);
        return texts;
    }
    static QString labelText(QWidget* w, const char* name)
    {
        auto* l = w->findChild<QLabel*>(QString::fromLatin1(name));
        EXPECT_NE(l, nullptr) << name;
        return l ? l->text() : QString();
    }
};

TEST_F(AddressViewTest, ImageBaseLine)
{
    struct Row {
        const char* name;
        PeBuilder image;
        const char* label;
        Entries entries;
    };
    PeBuilder unknown = pe32Image();
    // 0x107 is neither the PE32 Magic (0x10B) nor the PE32+ one (0x20B).
    unknown.magic(0x107);
    const Row rows[] = {
        {"PE32", pe32Image(), "ImageBase: 00400000", {}},
        {"PE32+", pe32PlusImage(), "ImageBase: 140000000", {}},
        {"unknown Magic keeps the design text", unknown, "ImageBase:",
         {{Kind::Message, "不支持的系统"}, {Kind::Message, "不支持的系统"}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Cleared before opening, because the messages expected for the unknown Magic are sent
        // while the window opens.
        sink.clear();
        TFrm_Addr* w = open(r.image);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("地址计算"));
        EXPECT_EQ(labelText(w, "Label1"), QString::fromUtf8(r.label));
        EXPECT_EQ(sink.entries, r.entries);
        w->close();
    }
}

TEST_F(AddressViewTest, CaptionsAndButtons)
{
    TFrm_Addr* w = open(pe32Image());
    struct Row {
        const char* edit;
        const char* caption;
        const char* button;
        const char* accessibleName;
    };
    const Row rows[] = {
        {"LabeledEdit_VA", "VA :  ", "Btn_VA", "计算 VA"},
        {"LabeledEdit_RVA", "RVA :  ", "Btn_RVA", "计算 RVA"},
        {"LabeledEdit_Offset", "Offset :  ", "Btn_Offset", "计算 Offset"},
        {"LabeledEdit1", "所在区块：", nullptr, nullptr},
        {"LabeledEdit2", "字节：", nullptr, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.edit);
        QLineEdit* e = edit(w, r.edit);
        // Collects every label whose buddy is this edit, so a second caption fails the comparison
        // as a missing one does.
        QStringList captions;
        for (auto* l : w->findChildren<QLabel*>())
            if (l->buddy() == e)
                captions << l->text();
        EXPECT_EQ(captions, QStringList{QString::fromUtf8(r.caption)});
        // The edits without a button only show results, so they must refuse typing.
        if (!r.button) {
            EXPECT_TRUE(e->isReadOnly());
            continue;
        }
        QPushButton* b = button(w, r.button);
        EXPECT_EQ(b->text(), QStringLiteral("计算"));
        // The three buttons show the same text; only the accessible name tells them apart.
        EXPECT_EQ(b->accessibleName(), QString::fromUtf8(r.accessibleName));
    }
}

TEST_F(AddressViewTest, KeyFilterLetsOnlyHexDigitsThrough)
{
    struct Row {
        const char* name;
        Qt::Key key;
        QString text;
        Qt::KeyboardModifiers modifiers;
        bool typed;
    };
    // The last two rows carry text outside ASCII. The full-width one counts as a digit in Unicode,
    // so a filter that accepts any Unicode digit would fail here.
    const Row rows[] = {
        {"0", Qt::Key_0, QStringLiteral("0"), Qt::NoModifier, true},
        {"9", Qt::Key_9, QStringLiteral("9"), Qt::NoModifier, true},
        {"a", Qt::Key_A, QStringLiteral("a"), Qt::NoModifier, true},
        {"f", Qt::Key_F, QStringLiteral("f"), Qt::NoModifier, true},
        {"A", Qt::Key_A, QStringLiteral("A"), Qt::ShiftModifier, true},
        {"F", Qt::Key_F, QStringLiteral("F"), Qt::ShiftModifier, true},
        {"g", Qt::Key_G, QStringLiteral("g"), Qt::NoModifier, false},
        {"G", Qt::Key_G, QStringLiteral("G"), Qt::ShiftModifier, false},
        {"x", Qt::Key_X, QStringLiteral("x"), Qt::NoModifier, false},
        {"space", Qt::Key_Space, QStringLiteral(" "), Qt::NoModifier, false},
        {"minus", Qt::Key_Minus, QStringLiteral("-"), Qt::NoModifier, false},
        {"full-width digit", Qt::Key_unknown, QStringLiteral("１"), Qt::NoModifier, false},
        {"Chinese character", Qt::Key_unknown, QStringLiteral("中"), Qt::NoModifier, false},
    };
    TFrm_Addr* w = open(pe32Image());
    for (const char* name : kAddressEdits) {
        QLineEdit* e = edit(w, name);
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(name) + " " + r.name);
            e->clear();
            // Sends key and text separately, which lets a row deliver a character that has no key
            // code of its own.
            QTest::sendKeyEvent(QTest::Click, e, r.key, r.text, r.modifiers);
            EXPECT_EQ(e->text(), r.typed ? r.text : QString());
        }
        e->clear();
        // A rejected key must not disturb its neighbours: minus, Z and the space drop out, while
        // the rest keeps its order and its case.
        QTest::keyClicks(e, QStringLiteral("1a-Z 9F"));
        EXPECT_EQ(e->text(), QStringLiteral("1a9F"));
    }
    EXPECT_TRUE(sink.entries.empty());
}

TEST_F(AddressViewTest, EditingKeysStillWork)
{
    TFrm_Addr* w = open(pe32Image());
    for (const char* name : kAddressEdits) {
        SCOPED_TRACE(name);
        QLineEdit* e = edit(w, name);
        e->setText(QStringLiteral("AB"));
        QTest::keyClick(e, Qt::Key_Backspace);
        EXPECT_EQ(e->text(), QStringLiteral("A"));

        e->setText(QStringLiteral("AB"));
        // setText leaves the cursor at the end, so one step left puts it between A and B, and the
        // typed 1 gives A1B.
        QTest::keyClick(e, Qt::Key_Left);
        QTest::keyClick(e, '1');
        EXPECT_EQ(e->text(), QStringLiteral("A1B"));

        e->setText(QStringLiteral("AB"));
        // At the end of the text, where setText leaves the cursor, Delete would have nothing to
        // remove.
        e->setCursorPosition(0);
        QTest::keyClick(e, Qt::Key_Delete);
        EXPECT_EQ(e->text(), QStringLiteral("B"));
        // The platform may give Delete a control character as text.
        e->setText(QStringLiteral("AB"));
        e->setCursorPosition(0);
        // 0x7F is no hex digit, so a filter that judged this press by its text alone would swallow
        // it and leave AB.
        QTest::sendKeyEvent(QTest::Click, e, Qt::Key_Delete, QString(QChar(0x7F)), Qt::NoModifier);
        EXPECT_EQ(e->text(), QStringLiteral("B"));
    }
}

TEST_F(AddressViewTest, EnterStartsNoConversion)
{
    TFrm_Addr* w = open(pe32Image());
    QLineEdit* rva = edit(w, "LabeledEdit_RVA");
    QTest::keyClicks(rva, QStringLiteral("1000"));
    // Return arrives with a carriage return as its text, and the keypad's Enter is a key of its
    // own, so both are pressed.
    QTest::sendKeyEvent(QTest::Click, rva, Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier);
    QTest::keyClick(rva, Qt::Key_Enter);
    // A conversion of RVA 1000 would have filled the other four edits, so their being empty shows
    // that none ran.
    EXPECT_EQ(allEdits(w), (QStringList{"", "1000", "", "", ""}));
    EXPECT_TRUE(sink.entries.empty());
}

TEST_F(AddressViewTest, ClipboardShortcutsDoNothing)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("1234"));
    {
        // Without the filter the same key press pastes.
        QLineEdit plain;
        QTest::sendKeyEvent(QTest::Click, &plain, Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier);
        // Stops the test if the simulated shortcut does not paste into an ordinary edit; otherwise
        // the checks below could pass without the filter doing anything.
        ASSERT_EQ(plain.text(), QStringLiteral("1234"));
    }
    TFrm_Addr* w = open(pe32Image());
    struct Row {
        const char* name;
        Qt::Key key;
        QString text;
    };
    // As the keyboard delivers them: Ctrl+letter is a control character.
    const Row rows[] = {
        {"Ctrl+V", Qt::Key_V, QString(QChar(0x16))},
        {"Ctrl+V as plain letter", Qt::Key_V, QStringLiteral("v")},
        {"Ctrl+X", Qt::Key_X, QString(QChar(0x18))},
        {"Ctrl+C", Qt::Key_C, QString(QChar(0x03))},
    };
    for (const char* name : kAddressEdits) {
        QLineEdit* e = edit(w, name);
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(name) + " " + r.name);
            e->setText(QStringLiteral("AB"));
            // With everything selected, each shortcut would leave a trace: a paste replaces AB, a
            // cut empties the edit, and a copy puts AB on the clipboard.
            e->selectAll();
            QTest::sendKeyEvent(QTest::Click, e, r.key, r.text, Qt::ControlModifier);
            EXPECT_EQ(e->text(), QStringLiteral("AB"));
        }
    }
    // Catches a copy or a cut, which would have replaced the text set at the start.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1234"));
}

TEST_F(AddressViewTest, EditsHoldSixteenAndEightDigits)
{
    TFrm_Addr* w = open(pe32PlusImage());
    struct Row {
        const char* edit;
        const char* kept;
    };
    // Twenty digits are typed, more than any of the edits takes. The first ones stay and the
    // surplus is dropped: 16 for a 64-bit VA, 8 for a 32-bit RVA or offset.
    const Row rows[] = {
        {"LabeledEdit_VA", "0123456789ABCDEF"},
        {"LabeledEdit_RVA", "01234567"},
        {"LabeledEdit_Offset", "01234567"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.edit);
        QLineEdit* e = edit(w, r.edit);
        QTest::keyClicks(e, QStringLiteral("0123456789ABCDEF0123"));
        EXPECT_EQ(e->text(), QString::fromLatin1(r.kept));
    }
}

TEST_F(AddressViewTest, ButtonsConvertAndRewriteTheEdits)
{
    struct Row {
        const char* name;
        PeBuilder image;
        const char* edit;
        const char* typed;
        QStringList expected; // VA, RVA, Offset, section, bytes
    };
    // Typed values come back padded and in upper case, 8 digits wide except for the PE32+ VA with
    // 16. The bytes column holds up to 16 bytes, each followed by a space, and stops at the end of
    // the file: RVA 17FF is offset 0x400 + 0x7FF = 0xBFF, the last byte, so one byte is shown.
    const Row rows[] = {
        {"PE32 VA", pe32Image(), "LabeledEdit_VA", "401000",
         {"00401000", "00001000", "00000400", ".text", "4D 5A 90 00 03 00 00 00 04 00 00 00 FF FF 00 00 "}},
        {"PE32 lower-case RVA", pe32Image(), "LabeledEdit_RVA", "401a",
         {"0040401A", "0000401A", "00000C1A", ".data", "10 21 32 43 54 65 76 87 98 A9 BA CB DC ED FE 0F "}},
        {"PE32 offset, Latin-1 name, bytes cut at the end", pe32Image(), "LabeledEdit_Offset", "efa",
         {"004060FA", "000060FA", "00000EFA", "\u00E9t\u00E9", "00 00 00 00 00 00 "}},
        {"PE32+ VA of 16 digits", pe32PlusImage(), "LabeledEdit_VA", "0000000140001000",
         {"0000000140001000", "00001000", "00000400", ".text", "4D 5A 90 00 03 00 00 00 04 00 00 00 FF FF 00 00 "}},
        {"PE32+ RVA", pe32PlusImage(), "LabeledEdit_RVA", "17FF",
         {"00000001400017FF", "000017FF", "00000BFF", ".text", "00 "}},
        {"PE32+ offset", pe32PlusImage(), "LabeledEdit_Offset", "40c",
         {"000000014000100C", "0000100C", "0000040C", ".text", "FF FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        sink.clear();
        TFrm_Addr* w = open(r.image);
        // From here on the sink holds only what typing and the press report.
        sink.clear();
        // Typed key by key, so the values also pass the filter and the length limit.
        QTest::keyClicks(edit(w, r.edit), QString::fromLatin1(r.typed));
        QTest::mouseClick(buttonOf(w, r.edit), Qt::LeftButton);
        EXPECT_EQ(allEdits(w), r.expected);
        EXPECT_TRUE(sink.entries.empty());
        w->close();
    }
}

TEST_F(AddressViewTest, FailedConversionsChangeNothing)
{
    struct Row {
        const char* name;
        const char* edit;
        const char* text; // set directly, as a paste from the context menu would
        Kind kind;
    };
    // Numbers that parse but map to no section give a message; text that is no number of the right
    // width gives an error report. RVA 1800 is the first address past .text (0x1000 + 0x800),
    // offset 200 lies before the first section's data at 0x400, and 100401000 needs more than 32
    // bits.
    const Row rows[] = {
        {"RVA past the section", "LabeledEdit_RVA", "1800", Kind::Message},
        {"RVA 0", "LabeledEdit_RVA", "0", Kind::Message},
        {"VA below ImageBase", "LabeledEdit_VA", "3FF000", Kind::Message},
        {"offset in the headers", "LabeledEdit_Offset", "200", Kind::Message},
        {"pasted letters in RVA", "LabeledEdit_RVA", "xyz", Kind::ErrorReport},
        {"pasted minus in offset", "LabeledEdit_Offset", "-1", Kind::ErrorReport},
        {"pasted Chinese in VA", "LabeledEdit_VA", "中", Kind::ErrorReport},
        {"PE32 VA of 9 digits", "LabeledEdit_VA", "100401000", Kind::ErrorReport},
    };
    TFrm_Addr* w = open(pe32Image());
    // A successful conversion first, so that all five edits hold something a failing one could
    // wrongly clear or overwrite.
    QTest::keyClicks(edit(w, "LabeledEdit_RVA"), QStringLiteral("1000"));
    QTest::mouseClick(button(w, "Btn_RVA"), Qt::LeftButton);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        sink.clear();
        edit(w, r.edit)->setText(QString::fromUtf8(r.text));
        // Taken after the bad text is set, since that text too must survive the press. The rows
        // share one window, so earlier bad texts are still in the other edits.
        const QStringList before = allEdits(w);
        QTest::mouseClick(buttonOf(w, r.edit), Qt::LeftButton);
        EXPECT_EQ(allEdits(w), before);
        // An assertion rather than an expectation, because the next lines index the first entry.
        ASSERT_EQ(sink.entries.size(), 1u);
        EXPECT_EQ(sink.entries[0].kind, r.kind);
        if (r.kind == Kind::Message) {
            EXPECT_EQ(sink.entries[0].text, "物理地址超出范围");
        }
    }
}

TEST_F(AddressViewTest, EmptyEditIsIgnored)
{
    PeBuilder unknown = pe32Image();
    unknown.magic(0x107);
    // The unknown Magic is included to show that an empty edit is dismissed before the Magic is
    // complained about.
    for (const PeBuilder& image : {pe32Image(), unknown}) {
        TFrm_Addr* w = open(image);
        const QStringList filled{"00401000", "00001000", "00000400", ".text", "4D "};
        for (int i = 0; i < 5; ++i)
            edit(w, kAllEdits[i])->setText(filled[i]);
        // Opening the window on the unknown Magic has already sent its messages, which must not
        // count against the presses.
        sink.clear();
        for (const char* name : kAddressEdits) {
            SCOPED_TRACE(name);
            edit(w, name)->clear();
            QTest::mouseClick(buttonOf(w, name), Qt::LeftButton);
            EXPECT_TRUE(sink.entries.empty());
        }
        // The address edits are blank because the loop cleared them; the old section and bytes
        // stay, as an ignored press does not reset the results.
        EXPECT_EQ(allEdits(w), (QStringList{"", "", "", ".text", "4D "}));
        w->close();
    }
}

TEST_F(AddressViewTest, UnknownMagicAtPressShowsTheTagMessageTwice)
{
    TFrm_Addr* w = open(pe32Image());
    PeBuilder unknown = pe32Image();
    unknown.magic(0x107);
    // Replaces the buffer's content after the window opened with a valid Magic, so the messages
    // checked below can only come from the presses.
    load(unknown);
    for (const char* name : kAddressEdits) {
        SCOPED_TRACE(name);
        sink.clear();
        edit(w, name)->setText(QStringLiteral("1000"));
        QTest::mouseClick(buttonOf(w, name), Qt::LeftButton);
        // The same pair of messages as at opening, once for each button pressed.
        EXPECT_EQ(sink.entries, (Entries{{Kind::Message, "不支持的系统"}, {Kind::Message, "不支持的系统"}}));
    }
    // Each edit keeps its own 1000 and no section or bytes appear, so no press got as far as
    // writing a result.
    EXPECT_EQ(allEdits(w), (QStringList{"1000", "1000", "1000", "", ""}));
}

TEST_F(AddressViewTest, OlderWindowConvertsWithinTheNewFile)
{
    TFrm_Addr* w = open(pe32Image());
    load(pe32PlusImage());
    QTest::keyClicks(edit(w, "LabeledEdit_RVA"), QStringLiteral("1000"));
    QTest::mouseClick(button(w, "Btn_RVA"), Qt::LeftButton);
    // The label was filled at opening and still shows the first file's base.
    EXPECT_EQ(labelText(w, "Label1"), QStringLiteral("ImageBase: 00400000"));
    // The conversion uses the new file's base and width: 0x140000000 + 0x1000, padded to 16
    // digits.
    EXPECT_EQ(editText(w, "LabeledEdit_VA"), QStringLiteral("0000000140001000"));
    EXPECT_TRUE(sink.entries.empty());
}

} // namespace
