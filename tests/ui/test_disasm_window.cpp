// The disassembly window: where it opens, what its first line says, the
// navigation both ways, the search for calls through an import, and the
// views that ask for it.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <optional>
#include <vector>

#include "tests/support/TestData.h"
#include "tests/support/UiTest.h"
#include "views/directories/Unit_frm_EXPORT.h"
#include "views/directories/Unit_frm_IAT.h"
#include "views/directories/Unit_frm_IMPORT.h"
#include "views/disasm/Unit_frm_DISASM.h"
#include "widgets/ListingView.h"
#include "widgets/ViewRequests.h"

namespace vellumark::test {
namespace {

// An x64 image whose .text (RVA 0x1000) holds three calls through the IAT
// slot at 0x2060, each followed by ten nops, then a ret.
PeBuilder callsImage(std::uint32_t entryPoint)
{
    PeBuilder b(PeBuilder::Kind::PE32Plus);
    b.machine(0x8664);
    // AddressOfEntryPoint lies 16 bytes into the optional header; passing zero gives an image
    // without an entry point.
    b.u32(b.optionalOffset() + 16, entryPoint);
    std::vector<std::uint8_t> code;
    for (int i = 0; i < 3; ++i) {
        // The displacement counts from the end of the 6-byte call, so the size must be read before
        // the bytes are appended. The first call gets 0x2060 - 0x1006 = 0x105A, the second,
        // sixteen bytes on, 0x2060 - 0x1016 = 0x104A.
        const std::uint32_t disp = 0x2060 - (0x1000 + static_cast<std::uint32_t>(code.size()) + 6);
        code.insert(code.end(), {0xFF, 0x15, static_cast<std::uint8_t>(disp), static_cast<std::uint8_t>(disp >> 8),
                                 static_cast<std::uint8_t>(disp >> 16), static_cast<std::uint8_t>(disp >> 24)});
        // Six bytes of call and ten of nops put the calls at RVA 0x1000, 0x1010 and 0x1020,
        // addresses the tests rely on.
        code.insert(code.end(), 10, 0x90);
    }
    code.push_back(0xC3);
    b.section(".text", 0x1000, static_cast<std::uint32_t>(code.size()), 0x400, 0x200);
    // The flags mark readable initialised data, so this section does not count as code.
    b.section(".rdata", 0x2000, 0x200, 0x600, 0x200, 0x40000040);
    b.bytes(0x400, code);
    b.resize(0x800);
    // Forty bytes are one 20-byte import descriptor and the zero descriptor that ends the list.
    b.directory(1, 0x2000, 40);
    // An RVA here maps to the file as RVA - 0x2000 + 0x600. The descriptor points to its lookup
    // table at 0x2040, the DLL name at 0x2080 and the IAT at 0x2060, the slot the calls go
    // through.
    b.u32(0x600, 0x2040).u32(0x60C, 0x2080).u32(0x610, 0x2060);
    // The lookup table and the IAT both refer to the hint/name entry at 0x2090. Its first two
    // bytes are the hint, so the name is written at file offset 0x692.
    b.u64(0x640, 0x2090).u64(0x660, 0x2090);
    b.text(0x680, "KERNEL32.dll");
    b.text(0x692, "ExitProcess");
    return b;
}

// Records what the views ask the shell for.
struct RecordingRequests final : ViewRequests {
    // Holds the addresses in the order asked for. Only showRva adds to it; the other requests are
    // refused by returning false.
    std::vector<std::uint32_t> rvas;
    bool showBytes(std::uint64_t, std::uint64_t) override { return false; }
    bool showRvaBytes(std::uint32_t, std::uint64_t) override { return false; }
    bool showStructure(Structure, int) override { return false; }
    bool findCalls(std::uint32_t) override { return false; }
    bool showRva(std::uint32_t rva) override
    {
        rvas.push_back(rva);
        return true;
    }
};

class DisasmWindow : public UiTest {
protected:
    // A hidden label counts as no note, so text left over in it cannot satisfy a check.
    QString notes(Tfrm_DISASM* w) { return w->Label_Notes->isVisible() ? w->Label_Notes->text() : QString(); }
};

TEST_F(DisasmWindow, OpensAtTheEntryPointOfAProgramAndReadsItsFirstLine)
{
    mem.replace(readTestData("hello64.exe"));
    Tfrm_DISASM* w = Tfrm_DISASM::open(mem, sink);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("反汇编"));
    EXPECT_TRUE(sink.entries.empty());
    // This is the image base 0x140000000 plus the entry point RVA 0x14D0.
    ASSERT_EQ(w->currentVa(), std::optional<std::uint64_t>(0x1400014D0));
    // mainCRTStartup begins "sub rsp, 0x28" (objdump: 48 83 ec 28  sub rsp,0x28).
    const QString first = w->lineText(w->currentRow());
    EXPECT_TRUE(first.startsWith(QStringLiteral("00000001400014D0  48 83 EC 28"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("sub       rsp, 0x28"))) << first.toStdString();
    // Lines before the entry point were decoded too, ending where it starts.
    ASSERT_GT(w->currentRow(), 0);
    EXPECT_TRUE(w->Label_Where->text().startsWith(QStringLiteral("节 .text")));
}

TEST_F(DisasmWindow, AnUnsupportedMachineIsSaidOnceAndOpensNothing)
{
    PeBuilder b(PeBuilder::Kind::PE32);
    b.machine(0x1C0);
    load(b);
    EXPECT_EQ(Tfrm_DISASM::open(mem, sink), nullptr);
    ASSERT_EQ(sink.entries.size(), 1u);
    EXPECT_EQ(sink.entries[0].text, "不支持的机器类型");
    // The null return alone would not show that no half-built window was left behind.
    EXPECT_TRUE(windowsOf<Tfrm_DISASM>().isEmpty());
}

TEST_F(DisasmWindow, ADllWithoutEntryPointSaysSoAndOpensAtTheFirstCodeSection)
{
    load(callsImage(0));
    Tfrm_DISASM* w = Tfrm_DISASM::open(mem, sink);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->currentVa(), std::optional<std::uint64_t>(0x140001000));
    EXPECT_TRUE(notes(w).contains(QStringLiteral("AddressOfEntryPoint 为 0"))) << notes(w).toStdString();
    // The call's operand is the slot 0x2060, which the import descriptor ties to this DLL and
    // function. With nothing before RVA 0x1000 to decode, the call is row 0.
    EXPECT_TRUE(w->lineText(0).endsWith(QStringLiteral("; KERNEL32.dll!ExitProcess"))) << w->lineText(0).toStdString();
}

TEST_F(DisasmWindow, GoToTakesAnRvaOrAVaAndSaysWhenAnAddressIsNotInTheFile)
{
    mem.replace(readTestData("hello64.exe"));
    Tfrm_DISASM* w = Tfrm_DISASM::open(mem, sink);
    ASSERT_NE(w, nullptr);
    // Typed text is read as hex with or without a prefix, and 1180 is taken as an RVA, to which
    // the base is added. The cases share one window: the VA in the middle moves away from
    // 0x140001180, so the third case has to move back.
    const struct {
        const char* name;
        const char* typed;
        std::uint64_t va;
    } cases[] = {{"RVA", "1180", 0x140001180}, {"VA", "1400014E1", 0x1400014E1}, {"0x prefix", "0x1180", 0x140001180}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w->Edit_Goto->setText(QString::fromLatin1(c.typed));
        QTest::keyClick(w->Edit_Goto, Qt::Key_Return);
        EXPECT_EQ(w->currentVa(), std::optional<std::uint64_t>(c.va));
    }
    const auto before = w->currentVa();
    // A refused address returns false, leaves a note in the window and keeps the position. It
    // sends no message to the sink.
    EXPECT_FALSE(w->goToText(QStringLiteral("7FFF0000")));
    EXPECT_TRUE(notes(w).contains(QStringLiteral("（不在文件中）"))) << notes(w).toStdString();
    EXPECT_EQ(w->currentVa(), before);
    EXPECT_TRUE(sink.entries.empty());
}

TEST_F(DisasmWindow, EnterFollowsACallAndBackAndForwardRetraceIt)
{
    mem.replace(readTestData("hello64.exe"));
    Tfrm_DISASM* w = Tfrm_DISASM::open(mem, sink);
    ASSERT_NE(w, nullptr);
    // 1400014E1: call 0x140001180
    ASSERT_TRUE(w->goToText(QStringLiteral("1400014E1")));
    w->ListView1->setFocus();
    // The jump by goToText is a history step like the followed call. After this key the history is
    // 0x1400014D0, 0x1400014E1, 0x140001180, which the calls below walk back and then forward.
    QTest::keyClick(w->ListView1, Qt::Key_Return);
    EXPECT_EQ(w->currentVa(), std::optional<std::uint64_t>(0x140001180));
    w->back();
    EXPECT_EQ(w->currentVa(), std::optional<std::uint64_t>(0x1400014E1));
    w->back();
    EXPECT_EQ(w->currentVa(), std::optional<std::uint64_t>(0x1400014D0));
    w->forward();
    w->forward();
    EXPECT_EQ(w->currentVa(), std::optional<std::uint64_t>(0x140001180));
    // Nothing further either way changes nothing.
    w->forward();
    EXPECT_EQ(w->currentVa(), std::optional<std::uint64_t>(0x140001180));
}

TEST_F(DisasmWindow, LinesAboveTheStartAreAddedWhenTheTopIsReached)
{
    mem.replace(readTestData("hello64.exe"));
    Tfrm_DISASM* w = Tfrm_DISASM::open(mem, sink);
    ASSERT_NE(w, nullptr);
    const QString top = w->lineText(0);
    // Making the top row current is what brings in the earlier code, so the row's old text has to
    // be taken before this.
    w->ListView1->setCurrentIndex(w->ListView1->model()->index(0, 0));
    // The old top line is still there, below the new ones (the view may also
    // have fetched lines at the end), and the VAs rise up to it.
    int moved = -1;
    for (int i = 0; i < w->lineCount() && moved < 0; ++i)
        if (w->lineText(i) == top)
            moved = i;
    // The index found is the number of rows added above the old top; zero would mean that none
    // were.
    ASSERT_GT(moved, 0);
    // The first 16 characters of a line are its VA in hex. The strict comparison includes the old
    // top line, so a repeated or overlapping address where the new lines meet the old ones fails.
    for (int i = 1; i <= moved; ++i)
        EXPECT_LT(w->lineText(i - 1).left(16).toULongLong(nullptr, 16), w->lineText(i).left(16).toULongLong(nullptr, 16));
}

TEST_F(DisasmWindow, FindCallsListsEveryCallThroughTheSlotAndEachRowLeadsThere)
{
    load(callsImage(0x1000));
    Tfrm_DISASM* w = Tfrm_DISASM::open(mem, sink);
    ASSERT_NE(w, nullptr);
    w->findCalls(0x2060);
    // The search may still be running when findCalls returns, so the rows are read only after this
    // wait.
    w->waitUntilFinished();
    const QStringList lines = listingLines(w->ListView_Calls);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("0000000140001010  call"))) << lines[1].toStdString();
    const QModelIndex second = w->ListView_Calls->model()->index(1, 0);
    w->ListView_Calls->setCurrentIndex(second);
    // The signal is emitted directly because the gesture that activates an item differs between
    // platforms.
    emit w->ListView_Calls->activated(second);
    EXPECT_EQ(w->currentVa(), std::optional<std::uint64_t>(0x140001010));
}

TEST_F(DisasmWindow, TheExportViewAsksForTheCodeOfTheExportOnItsLine)
{
    mem.replace(readTestData("hello64.dll"));
    RecordingRequests requests;
    // The handler is a global pointer that is about to refer to a local object, so the previous
    // one is kept to be put back after the trigger.
    ViewRequests* before = viewRequests();
    setViewRequests(&requests);
    auto* v = new Tfrm_EXPORT(mem, sink);
    v->show();
    QAction* action = v->Memo1->findChild<QAction*>(QStringLiteral("Action_Disassemble"));
    ASSERT_NE(action, nullptr);
    // No line is current yet, so there is no export to ask for; selecting row 0 enables the
    // action.
    EXPECT_FALSE(action->isEnabled());
    v->Memo1->setCurrentIndex(v->Memo1->model()->index(0, 0));
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    setViewRequests(before);
    ASSERT_EQ(requests.rvas.size(), 1u);
    // A listing line begins with the export's RVA as eight upper-case hex digits, so the requested
    // number is formatted the same way: 0x1450 would become 00001450.
    EXPECT_EQ(QStringLiteral("%1").arg(requests.rvas[0], 8, 16, QLatin1Char('0')).toUpper(),
              v->Memo1->lineText(0).left(8));
}

// The slots are hello64.exe's, as the mingw-w64 objdump -p lists them: the
// IAT of KERNEL32.dll starts at 0x9198, 8 bytes a slot.
TEST_F(DisasmWindow, ImportAndIatLinesAskForTheCallsThroughTheirSlot)
{
    mem.replace(readTestData("hello64.exe"));
    std::vector<std::uint32_t> asked;
    ViewRequestHandlers requests;
    requests.calls = [&asked](std::uint32_t slot) {
        asked.push_back(slot);
        return true;
    };
    setViewRequests(&requests);
    // Row 0 is a heading and has no slot. Below it each function is 8 bytes on: row 1 is 0x9198,
    // row 2 is 0x91A0, and row 9 of the IAT view is 0x9198 + 8 * 8 = 0x91D8.
    const struct {
        const char* name;
        std::function<ListingView*()> open;
        int row;
        std::optional<std::uint32_t> slot; // nothing: the item is disabled
    } cases[] = {
        {"import heading", [this] { auto* v = new Tfrm_IMPORT(mem, sink); v->show(); return v->Memo1; }, 0,
         std::nullopt},
        {"import DeleteCriticalSection", [this] { auto* v = new Tfrm_IMPORT(mem, sink); v->show(); return v->Memo1; },
         1, 0x9198},
        {"import EnterCriticalSection", [this] { auto* v = new Tfrm_IMPORT(mem, sink); v->show(); return v->Memo1; },
         2, 0x91A0},
        {"IAT heading", [this] { auto* v = new Tfrm_IAT(mem, sink); v->show(); return v->Memo1; }, 0, std::nullopt},
        {"IAT Sleep", [this] { auto* v = new Tfrm_IAT(mem, sink); v->show(); return v->Memo1; }, 9, 0x91D8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        ListingView* listing = c.open();
        QAction* action = listing->findChild<QAction*>(QStringLiteral("Action_FindCalls"));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QStringLiteral("查找调用"));
        listing->setCurrentIndex(listing->model()->index(c.row, 0));
        EXPECT_EQ(action->isEnabled(), c.slot.has_value());
        // Triggered for the headings too: a disabled action must send no request, so asked has to
        // stay empty there.
        action->trigger();
        EXPECT_EQ(asked, c.slot ? std::vector<std::uint32_t>{*c.slot} : std::vector<std::uint32_t>{});
        listing->window()->close();
    }
    // The handlers are a local object, so the global pointer is cleared before they go out of
    // scope.
    setViewRequests(nullptr);
    EXPECT_TRUE(sink.entries.empty());
}

} // namespace
} // namespace vellumark::test
