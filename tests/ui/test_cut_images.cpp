// Files cut short, as a partial download or a carved sample is: every window
// shows the header fields whose bytes lie before the cut and leaves the others
// empty; the layout follows Magic alone; a section header is listed only whole.

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTreeView>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/UiTest.h"
#include "views/address/Unit_frm_ADDR.h"
#include "views/headers/Unit_frm_DOS.h"
#include "views/headers/Unit_frm_FILE_Machine.h"
#include "views/headers/Unit_frm_File_Chara.h"
#include "views/headers/Unit_frm_OPTIONAL_DllCharacteristics.h"
#include "views/headers/Unit_frm_OPTIONAL_Magic.h"
#include "views/headers/Unit_frm_OPTIONAL_Subsystem.h"
#include "views/headers/Unit_frm_PE.h"
#include "views/sections/Unit_frm_SECTION.h"

namespace vellumark::test {
namespace {

using Kind = PeBuilder::Kind;
using Rows = std::vector<int>;
using Strings = std::vector<std::string>;

constexpr std::uint32_t kNt = 0x80;       // e_lfanew
// Four bytes of Signature and the 20-byte file header lie between e_lfanew and here, so this is
// 0x80 + 24 = 0x98.
constexpr std::uint32_t kOpt = kNt + 24;  // the optional header

// One edit of a view: the field's place in the file and the text it shows.
// `poke` false: the value is not written (the builder's own, or no bytes at all).
struct Shown {
    const char* edit;
    std::uint32_t at;
    std::uint32_t size;
    std::uint64_t value;
    const char* text;
    bool poke = true;
};

// Writes the value low byte first, as PE fields are stored: 0x5A4D at offset 0 becomes 4D, 5A, the
// letters "MZ".
void poke(PeBuilder& b, const Shown& f)
{
    // Needed for more than skipping the write: Edit_e_res2_10 covers 20 bytes, and the loop would
    // shift a 64-bit value by 64 and more, which is undefined. Entries that are poked have at most
    // 8 bytes.
    if (!f.poke)
        return;
    for (std::uint32_t i = 0; i < f.size; ++i)
        b.u8(f.at + i, static_cast<std::uint8_t>(f.value >> (8 * i)));
}

// The DOS header; the reserved words are poked one by one below.
const std::vector<Shown> kDos = {
    {"Edit_e_magic", 0, 2, 0x5A4D, "5A4D"},
    {"Edit_e_cblp", 2, 2, 0x0090, "0090"},
    {"Edit_e_cp", 4, 2, 0x0003, "0003"},
    {"Edit_e_crlc", 6, 2, 0x0102, "0102"},
    {"Edit_e_cparhdr", 8, 2, 0x0004, "0004"},
    {"Edid_e_minalloc", 10, 2, 0x0A0B, "0A0B"},
    {"Edit_e_maxalloc", 12, 2, 0xFFFF, "FFFF"},
    {"Edit_e_ss", 14, 2, 0x0E0F, "0E0F"},
    {"Edit_e_sp", 16, 2, 0x00B8, "00B8"},
    {"Edit_e_csum", 18, 2, 0x1213, "1213"},
    {"Edit_e_ip", 20, 2, 0x1415, "1415"},
    {"Edit_e_cs", 22, 2, 0x1617, "1617"},
    {"Edit_e_lfarlc", 24, 2, 0x0040, "0040"},
    {"Edit_e_ovno", 26, 2, 0x1A1B, "1A1B"},
    {"Edit_e_res4", 28, 8, 0, "0000000A", false},
    {"Edit_e_oemid", 36, 2, 0x2425, "2425"},
    {"Edit_e_oeminfo", 38, 2, 0x2627, "2627"},
    {"Edit_e_res2_10", 40, 20, 0, "0000000037", false},
    {"Edit_e_lfanew", 60, 4, kNt, "0080"},
};

// The 38 edits of the NT headers view, with distinct values.
std::vector<Shown> ntFields(bool plus)
{
    // The order matters to EveryWindowShowsTheFieldsBeforeTheCut: index 0 is Signature, 1 to 7 are
    // the file header and 8, Magic, begins the optional header. An entry added or moved here
    // shifts the ranges used there. These 16 entries plus the 22 of either layout make the 38
    // edits.
    std::vector<Shown> f = {
        {"Edit_Signature", kNt, 4, 0x00004550, "00004550"},
        plus ? Shown{"Edit_Machine", kNt + 4, 2, 0x8664, "8664"} : Shown{"Edit_Machine", kNt + 4, 2, 0x014C, "014C"},
        {"Edit_NumberOfSections", kNt + 6, 2, 1, "0001"},
        {"Edit_TimeDateStamp", kNt + 8, 4, 0x5F5E1000, "5F5E1000"},
        {"Edit_PointerToSymbolTable", kNt + 12, 4, 0x00A1B2C3, "00A1B2C3"},
        {"Edit_NumberOfSymbols", kNt + 16, 4, 0x102, "00000102"},
        plus ? Shown{"Edit_SizeOfOptionalHeader", kNt + 20, 2, 0xF0, "00F0"}
             : Shown{"Edit_SizeOfOptionalHeader", kNt + 20, 2, 0xE0, "00E0"},
        plus ? Shown{"Edit_Characteristics", kNt + 22, 2, 0x0022, "0022"}
             : Shown{"Edit_Characteristics", kNt + 22, 2, 0x0102, "0102"},
        plus ? Shown{"Edit_Magic", kOpt, 2, 0x20B, "020B"} : Shown{"Edit_Magic", kOpt, 2, 0x10B, "010B"},
        {"Edit_MajorLinkerVersion", kOpt + 2, 1, 0x0E, "0E"},
        {"Edit_MinorLinkerVersion", kOpt + 3, 1, 0x1D, "1D"},
        {"Edit_SizeOfCode", kOpt + 4, 4, 0x1800, "00001800"},
        {"Edit_SizeOfInitializedData", kOpt + 8, 4, 0x3800, "00003800"},
        {"Edit_SizeOfUninitializedData", kOpt + 12, 4, 0x200, "00000200"},
        {"Edit_AddressOfEntryPoint", kOpt + 16, 4, 0x14B0, "000014B0"},
        {"Edit_BaseOfCode", kOpt + 20, 4, 0x1000, "00001000"},
    };
    // From +32 to +71 both layouts agree. They differ before that, where PE32 has BaseOfData and a
    // 4-byte ImageBase, and after it, where the four stack and heap sizes take 4 bytes here but 8
    // in PE32+. That puts LoaderFlags at 72 + 16 = 88 here and at 72 + 32 = 104 there.
    const std::vector<Shown> pe32 = {
        {"Edit_BaseOfData", kOpt + 24, 4, 0x3000, "00003000"},
        {"Edit_ImageBase", kOpt + 28, 4, 0x400000, "00400000"},
        {"Edit_SectionAlignment", kOpt + 32, 4, 0x1000, "00001000"},
        {"Edit_FileAlignment", kOpt + 36, 4, 0x200, "00000200"},
        {"Edit_MajorOperatingSystemVersion", kOpt + 40, 2, 4, "0004"},
        {"Edit_MinorOperatingSystemVersion", kOpt + 42, 2, 1, "0001"},
        {"Edit_MajorImageVersion", kOpt + 44, 2, 6, "0006"},
        {"Edit_MinorImageVersion", kOpt + 46, 2, 7, "0007"},
        {"Edit_MajorSubsystemVersion", kOpt + 48, 2, 5, "0005"},
        {"Edit_MinorSubsystemVersion", kOpt + 50, 2, 2, "0002"},
        {"Edit_Win32VersionValue", kOpt + 52, 4, 0x11223344, "11223344"},
        {"Edit_SizeOfImage", kOpt + 56, 4, 0xC000, "0000C000"},
        {"Edit_SizeOfHeaders", kOpt + 60, 4, 0x400, "00000400"},
        {"Edit_CheckSum", kOpt + 64, 4, 0x602E, "0000602E"},
        {"Edit_Subsystem", kOpt + 68, 2, 2, "0002"},
        {"Edit_DllCharacteristics", kOpt + 70, 2, 0x8140, "8140"},
        {"Edit_SizeOfStackReserve", kOpt + 72, 4, 0x200000, "00200000"},
        {"Edit_SizeOfStackCommit", kOpt + 76, 4, 0x1000, "00001000"},
        {"Edit_SizeOfHeapReserve", kOpt + 80, 4, 0x100000, "00100000"},
        {"Edit_SizeOfHeapCommit", kOpt + 84, 4, 0x2000, "00002000"},
        {"Edit_LoaderFlags", kOpt + 88, 4, 0xA1B2C3D4, "A1B2C3D4"},
        {"Edit_NumberOfRvaAndSizes", kOpt + 92, 4, 0x10, "00000010"},
    };
    // The 8-byte values are shown with at least eight digits and more when needed: 0x1000 gives
    // "00001000", while 0xFEDCBA9876543210 gives all sixteen. The heap sizes are chosen above 32
    // bits, so that a view reading only the low half would fail.
    const std::vector<Shown> pe32plus = {
        // No such field in PE32+: the fixed text goes with ImageBase, which takes its place.
        {"Edit_BaseOfData", kOpt + 24, 8, 0, "00000000", false},
        {"Edit_ImageBase", kOpt + 24, 8, 0x140000000, "140000000"},
        {"Edit_SectionAlignment", kOpt + 32, 4, 0x1000, "00001000"},
        {"Edit_FileAlignment", kOpt + 36, 4, 0x200, "00000200"},
        {"Edit_MajorOperatingSystemVersion", kOpt + 40, 2, 4, "0004"},
        {"Edit_MinorOperatingSystemVersion", kOpt + 42, 2, 1, "0001"},
        {"Edit_MajorImageVersion", kOpt + 44, 2, 6, "0006"},
        {"Edit_MinorImageVersion", kOpt + 46, 2, 7, "0007"},
        {"Edit_MajorSubsystemVersion", kOpt + 48, 2, 5, "0005"},
        {"Edit_MinorSubsystemVersion", kOpt + 50, 2, 2, "0002"},
        {"Edit_Win32VersionValue", kOpt + 52, 4, 0x11223344, "11223344"},
        {"Edit_SizeOfImage", kOpt + 56, 4, 0xD000, "0000D000"},
        {"Edit_SizeOfHeaders", kOpt + 60, 4, 0x400, "00000400"},
        {"Edit_CheckSum", kOpt + 64, 4, 0x6EB8, "00006EB8"},
        {"Edit_Subsystem", kOpt + 68, 2, 2, "0002"},
        {"Edit_DllCharacteristics", kOpt + 70, 2, 0x8140, "8140"},
        {"Edit_SizeOfStackReserve", kOpt + 72, 8, 0x100000, "00100000"},
        {"Edit_SizeOfStackCommit", kOpt + 80, 8, 0x1000, "00001000"},
        {"Edit_SizeOfHeapReserve", kOpt + 88, 8, 0x123456789AB, "123456789AB"},
        {"Edit_SizeOfHeapCommit", kOpt + 96, 8, 0xFEDCBA9876543210, "FEDCBA9876543210"},
        {"Edit_LoaderFlags", kOpt + 104, 4, 0xA1B2C3D4, "A1B2C3D4"},
        {"Edit_NumberOfRvaAndSizes", kOpt + 108, 4, 0x10, "00000010"},
    };
    const auto& rest = plus ? pe32plus : pe32;
    f.insert(f.end(), rest.begin(), rest.end());
    return f;
}

// A whole image with one section and every shown field set.
PeBuilder wholeImage(bool plus)
{
    // The poked header fields have to agree with the section added here: NumberOfSections is 1,
    // and SizeOfOptionalHeader (0xE0 or 0xF0) puts the section table at kNt + 24 + 0xE0 = kNt +
    // 248 for PE32 or kNt + 264 for PE32+.
    PeBuilder b(plus ? Kind::PE32Plus : Kind::PE32, kNt);
    b.section(".text", 0x1000, 0x100, 0x400, 0x200);
    for (const Shown& f : kDos)
        poke(b, f);
    // The four reserved words get 1, 2, 3 and 4. Their single edit is expected to show the sum,
    // 10, as "0000000A".
    for (std::uint16_t i = 0; i < 4; ++i)
        b.u16(28 + 2u * i, static_cast<std::uint16_t>(i + 1));
    // Likewise 1 to 10 for the ten words of the second reserved block: the sum is 55, shown as
    // "0000000037" in hexadecimal.
    for (std::uint16_t i = 0; i < 10; ++i)
        b.u16(40 + 2u * i, static_cast<std::uint16_t>(i + 1));
    for (const Shown& f : ntFields(plus))
        poke(b, f);
    return b;
}

// Returns the indexes of all checked buttons and not just the first, so a dialog that marks two
// items fails the comparison. An index is the button's place among the group's children. A missing
// group records a failure and gives an empty list.
Rows selectedItems(QWidget* dialog)
{
    Rows out;
    auto* group = dialog->findChild<QGroupBox*>(QStringLiteral("DBRadioGroup1"));
    EXPECT_NE(group, nullptr);
    if (!group)
        return out;
    const auto items = group->findChildren<QRadioButton*>();
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->isChecked())
            out.push_back(i);
    return out;
}

// The counterpart of selectedItems() for the dialogs with a check list; the result is in ascending
// row order, which the expected lists have to follow.
Rows checkedRows(QWidget* dialog)
{
    Rows out;
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("CheckListBox1"));
    EXPECT_NE(list, nullptr);
    if (list)
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->checkState() == Qt::Checked)
                out.push_back(row);
    return out;
}

// Runs one window at a time over the image in `mem`. The caller passes the messages it expects and
// a function that checks the widgets; the sink and the life of the window are handled here.
class CutImages : public UiTest {
protected:
    // Shows the window, takes what it wrote to the sink, and closes it.
    template <class Window, class Check>
    void inWindow(Strings expectedMessages, Check check)
    {
        // Cleared for each window, so that the messages compared below come from this window
        // alone.
        sink.clear();
        auto* w = new Window(mem, sink);
        w->show();
        check(w);
        // Has to stay ahead of close(), because `w` is still used here to name the window's class
        // in a failure.
        EXPECT_EQ(sink.messages(), expectedMessages) << w->metaObject()->className();
        EXPECT_EQ(sink.errorReports(), Strings{});
        w->close();
        // A deferred delete is normally carried out by the event loop, and none runs between the
        // windows here. Delivering it by hand keeps closed windows from piling up over the 2
        // layouts, 41 cuts and 9 windows of the test, 738 rounds in all.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Each edit shows its text when the field's bytes lie before the cut, and nothing otherwise.
    static void expectFields(QWidget* w, const std::vector<Shown>& fields, std::uint32_t cut)
    {
        for (const Shown& f : fields) {
            // A field that ends exactly at the cut is still whole. e_cblp takes bytes 2 and 3, so
            // a cut at 3 leaves its edit empty and a cut at 4 would show "0090".
            const bool inside = f.at + f.size <= cut;
            EXPECT_EQ(editText(w, f.edit), inside ? QString::fromLatin1(f.text) : QString()) << f.edit;
        }
    }
};

TEST_F(CutImages, EveryWindowShowsTheFieldsBeforeTheCut)
{
    // Boundaries of each header, a byte either side, and cuts inside multi-byte fields.
    const std::uint32_t common[] = {
        1, 3, 41, 59, 62, 63, 64, 65,                     // DOS header; inside e_cblp, e_res2, e_lfanew
        kNt - 1, kNt, kNt + 2, kNt + 4, kNt + 5, kNt + 10,  // NT headers; inside Signature, Machine, TimeDateStamp
        kNt + 23, kNt + 24, kNt + 25, kNt + 26,           // optional header; inside Magic
        kNt + 50, kNt + 55, kNt + 93, kNt + 95, kNt + 110,  // inside ImageBase, Subsystem, the last fields
        kNt + 119, kNt + 120, kNt + 121,                  // PE32 data directory
        kNt + 135, kNt + 136, kNt + 137,                  // PE32+ data directory
        kNt + 200,                                        // a PE32 cut 200 bytes after e_lfanew
        kNt + 247, kNt + 248, kNt + 249,                  // PE32 section table
        kNt + 263, kNt + 264, kNt + 265,                  // PE32+ section table
    };
    for (bool plus : {false, true}) {
        const PeBuilder whole = wholeImage(plus);
        // The section table comes straight after the optional header, whose size depends on the
        // layout: 24 + 224 = 248 or 24 + 240 = 264.
        const std::uint32_t table = kNt + (plus ? 264u : 248u);
        std::vector<std::uint32_t> cuts(std::begin(common), std::end(common));
        // These depend on the layout and so can't be in `common`: the middle of the 40-byte
        // section header, one byte before its end, its end, one byte after it, and the uncut file.
        for (std::uint32_t c : {table + 20, table + 39, table + 40, table + 41, whole.size()})
            cuts.push_back(c);
        const std::vector<Shown> nt = ntFields(plus);
        for (std::uint32_t cut : cuts) {
            SCOPED_TRACE(std::string(plus ? "PE32+" : "PE32") + " cut at " + std::to_string(cut));
            // A copy for each cut, since resize() drops bytes that the next and possibly longer
            // cut needs.
            PeBuilder b = whole;
            b.resize(cut);
            load(b);
            // The whole file shows no message; a cut shows one only where Magic is gone.
            const bool magic = cut >= kOpt + 2;
            // `n` is how many times a window reports the unknown layout, which differs by window:
            // four times for the NT headers, once for the section list, twice for the others that
            // report it.
            auto unsupported = [&](std::size_t n) { return magic ? Strings{} : Strings(n, "不支持的系统"); };

            inWindow<Tfrm_DOS>({}, [&](QWidget* w) { expectFields(w, kDos, cut); });
            inWindow<TFrm_PE>(unsupported(4), [&](QWidget* w) {
                // Without Magic there is no layout: the seven file header rows
                // alone, as for a foreign Magic.
                const std::vector<Shown> fileHeader(nt.begin() + 1, nt.begin() + 8);
                expectFields(w, magic ? nt : fileHeader, cut);
                if (!magic) {
                    for (std::size_t i = 8; i < nt.size(); ++i)
                        EXPECT_EQ(editText(w, nt[i].edit), QString()) << nt[i].edit;
                }
                // Signature depends on Magic and not only on its own bytes: with a cut at kNt + 10
                // its four bytes are all present, yet the edit has to stay empty.
                EXPECT_EQ(editText(w, "Edit_Signature"), magic && cut >= kNt + 4 ? QStringLiteral("00004550") : QString());
            });
            inWindow<Tfrm_Machine>({}, [&](QWidget* w) {
                EXPECT_EQ(selectedItems(w), cut >= kNt + 6 ? Rows{plus ? 1 : 0} : Rows{});
            });
            inWindow<Tfrm_Characteristics>({}, [&](QWidget* w) {
                // Rows follow the bits, except that bit 6 (0x0040) has no row and higher bits move
                // up by one. So 0x0022, bits 1 and 5, gives rows 1 and 5, while 0x0102, bits 1 and
                // 8, gives rows 1 and 7.
                EXPECT_EQ(checkedRows(w), cut >= kNt + 24 ? (plus ? Rows{1, 5} : Rows{1, 7}) : Rows{});
            });
            inWindow<TFrm_Magic>({}, [&](QWidget* w) { EXPECT_EQ(selectedItems(w), magic ? Rows{0} : Rows{}); });
            inWindow<Tfrm_Subsystem>(unsupported(2), [&](QWidget* w) {
                EXPECT_EQ(selectedItems(w), cut >= kOpt + 70 ? Rows{2} : Rows{});
            });
            inWindow<Tfrm_DllCharacteristics>(unsupported(2), [&](QWidget* w) {
                // 0x8140 has bits 6, 8 and 15. Bits 4 and 5 have no row, so from bit 6 on the row
                // is the bit minus 2: 4, 6 and 13.
                EXPECT_EQ(checkedRows(w), cut >= kOpt + 72 ? (Rows{4, 6, 13}) : Rows{});
            });
            inWindow<TFrm_SECTION>(unsupported(1), [&](QWidget* w) {
                auto* list = w->findChild<QTreeView*>(QStringLiteral("ListView1"));
                ASSERT_NE(list, nullptr);
                // Only the 40 bytes of the header count. The section's raw data starts at 0x400,
                // far beyond table + 40, so the section is listed even when all its data is cut
                // off. The ASSERT leaves just this lambda, and inWindow() still closes the window.
                ASSERT_EQ(list->model()->rowCount(), cut >= table + 40 ? 1 : 0);
                if (list->model()->rowCount() == 1) {
                    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral(".text"));
                }
            });
            inWindow<TFrm_Addr>(unsupported(2), [&](QWidget* w) {
                auto* label = w->findChild<QLabel*>(QStringLiteral("Label1"));
                ASSERT_NE(label, nullptr);
                const char* imageBase = plus ? "ImageBase: 140000000" : "ImageBase: 00400000";
                // One limit serves both layouts, as ImageBase ends at kOpt + 32 in each: 28 + 4 in
                // PE32 and 24 + 8 in PE32+.
                EXPECT_EQ(label->text(), QString::fromLatin1(cut >= kOpt + 32 ? imageBase : "ImageBase:"));
            });
        }
    }
}

// The reported file: a PE32 image cut 200 bytes after e_lfanew.
TEST_F(CutImages, Pe32Cut200BytesAfterLfanewShowsAllThirtyEightFields)
{
    PeBuilder b = wholeImage(false);
    // The last field shown, NumberOfRvaAndSizes, ends at kOpt + 96 = kNt + 120. This cut at kNt +
    // 200 therefore falls inside the data directory, and no edit may be empty because of it.
    b.resize(kNt + 200);
    load(b);
    auto* view = new TFrm_PE(mem, sink);
    view->show();
    const auto edits = view->findChildren<QLineEdit*>();
    int filled = 0;
    for (QLineEdit* e : edits)
        filled += e->text().isEmpty() ? 0 : 1;
    // Counts every line edit of the view without going by name, so it would also catch an edit
    // that ntFields() doesn't list.
    EXPECT_EQ(filled, 38);
    EXPECT_EQ(editText(view, "Edit_NumberOfRvaAndSizes"), QStringLiteral("00000010"));
    EXPECT_TRUE(sink.entries.empty());
}

} // namespace
} // namespace vellumark::test
