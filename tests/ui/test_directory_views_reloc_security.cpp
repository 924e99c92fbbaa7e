// The base relocation view and the security directory view over builder
// images and the signed sample.
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <cstdint>
#include <vector>

#include "tests/support/TestData.h"
#include "tests/support/UiTest.h"
#include "views/directories/Unit_frm_BASERELOC.h"
#include "views/directories/Unit_frm_SECURITY.h"
#include "widgets/ListingView.h"

namespace vellumark::test {
namespace {

// Builds small PE images in memory, opens a view on them, and compares the listing text, the
// messages in the sink and the window placement. A test sets mem before it calls open, since the
// view is constructed from mem, and then reads the listing through memo or lines.
class RelocSecurityViews : public UiTest {
protected:
    template <class View>
    View* open()
    {
        auto* view = new View(mem, sink);
        view->show();
        return view;
    }

    // The lookup goes by object name. ASSERT macros cannot stand in a function that returns a
    // value, so a missing memo is recorded with EXPECT and the null pointer still reaches the
    // caller.
    static ListingView* memo(QWidget* view)
    {
        auto* m = view->findChild<ListingView*>(QStringLiteral("Memo1"));
        EXPECT_NE(m, nullptr);
        return m;
    }

    static QStringList lines(QWidget* view)
    {
        QStringList out;
        ListingView* m = memo(view);
        // Without a memo the loop does not run and the list stays empty, so the caller's
        // comparison fails instead of crashing.
        for (int i = 0; m && i < m->lineCount(); ++i)
            out << m->lineText(i);
        return out;
    }

    // .reloc at RVA 0x3000, file offset 0x400: one block for page 0x1000 with
    // entries 0x3010 and 0x0000, then a zero header.
    static PeBuilder relocImage()
    {
        PeBuilder b;
        b.section(".reloc", 0x3000, 0x1000, 0x400, 0x200);
        // Twenty bytes are the 12-byte block, an 8-byte header plus two 2-byte entries, and the
        // 8-byte zero header after it.
        b.directory(5, 0x3000, 20);
        // The top four bits of an entry are its type and the low twelve its offset in the page:
        // 0x3010 is type 3 at 0x1000 + 0x010 = 0x1010.
        b.u32(0x400, 0x1000).u32(0x404, 12).u16(0x408, 0x3010).u16(0x40A, 0x0000);
        return b;
    }

    // A 17-byte certificate table at file offset 0x600.
    static PeBuilder securityImage()
    {
        PeBuilder b;
        b.section(".text", 0x1000, 0x200, 0x400, 0x200);
        // The address of directory 4 is a file offset and not an RVA, so it needs no translation
        // through a section. Seventeen bytes give one full row of sixteen and a second row of one.
        b.directory(4, 0x600, 17);
        b.bytes(0x600, {0x4D, 0x5A, 0x90, 0x00, 0x03, 0x20, 0x7F, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
                        0x49, 0x63});
        return b;
    }

    static QRect available(QWidget* w) { return w->screen()->availableGeometry(); }
};

TEST_F(RelocSecurityViews, BaseRelocListsTheBlockAtTheTopLeftInAnEditableMemo)
{
    load(relocImage());
    auto* view = open<Tfrm_BASERELOC>();
    EXPECT_EQ(view->objectName(), QStringLiteral("frm_BASERELOC"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("重定位表"));
    EXPECT_EQ(lines(view), (QStringList{
                               QStringLiteral("VirtualAddress:       SizeOfBlock:"),
                               QStringLiteral("00001010                 (3)    IMAGE_REL_BASED_HIGHLOW"),
                               QStringLiteral("00001000                 (0)   IMAGE_REL_BASED_ABSOLUTE"),
                               QStringLiteral("--------------------------------------------------------"),
                           }));
    EXPECT_TRUE(sink.entries.empty());
    EXPECT_EQ(view->frameGeometry().topLeft(), available(view).topLeft());

    ListingView* m = memo(view);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->accessibleName(), QStringLiteral("重定位列表"));
    EXPECT_EQ(m->accessibleDescription(), QStringLiteral("Memo1"));
    EXPECT_EQ(m->font().families().value(0), QStringLiteral("Tahoma"));
    EXPECT_EQ(m->font().pixelSize(), 11);

    // Typing replaces what the line shows, and nothing else.
    m->setFocus();
    m->setCurrentIndex(m->model()->index(3, 0));
    QTest::keyClick(m, Qt::Key_F2);
    auto* editor = m->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("note"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's item delegate commits on Return through a queued call, so the model keeps the old text
    // until events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(m->lineText(3), QStringLiteral("note"));
    EXPECT_EQ(m->lineCount(), 4);
}

TEST_F(RelocSecurityViews, BaseRelocAfterAFailedTranslationShowsTheMessageAndNothingElse)
{
    PeBuilder b = relocImage();
    // Replaces the directory set by relocImage. The only section covers RVA 0x3000 to 0x3FFF, so
    // 0x9000 has no file offset.
    b.directory(5, 0x9000, 20);
    load(b);
    auto* view = open<Tfrm_BASERELOC>();
    EXPECT_EQ(sink.messages(), (std::vector<std::string>{"物理地址超出范围"}));
    // The window and its memo exist even after the failure; only the listing is empty.
    EXPECT_EQ(memo(view)->lineCount(), 0);
}

// A long directory's rows are laid out in batches after the window shows:
// soon after, the last row can be scrolled to and the scroll range covers all.
TEST_F(RelocSecurityViews, BaseRelocOfManyEntriesScrollsToItsLastLine)
{
    // A block is 8 + 2 * 1000 = 2008 bytes, so twenty make 40160. The section is 8 bytes longer
    // for the closing zero header, which the directory size leaves out.
    constexpr std::uint32_t kBlocks = 20, kPerBlock = 1000, kBlockSize = 8 + 2 * kPerBlock;
    PeBuilder b;
    b.section(".reloc", 0x3000, kBlocks * kBlockSize + 8, 0x400, kBlocks * kBlockSize + 8);
    b.directory(5, 0x3000, kBlocks * kBlockSize);
    for (std::uint32_t k = 0; k < kBlocks; ++k) {
        const std::uint32_t at = 0x400 + k * kBlockSize;
        b.u32(at, 0x1000 * (k + 1)).u32(at + 4, kBlockSize);
        // The offsets run 0, 4, 8 up to 3996, which is below 0x1000, so they never reach the type
        // bits.
        for (std::uint32_t i = 0; i < kPerBlock; ++i)
            b.u16(at + 8 + 2 * i, static_cast<std::uint16_t>(0x3000 | (4 * i % 0x1000)));
    }
    load(b);
    auto* view = open<Tfrm_BASERELOC>();
    ListingView* m = memo(view);
    ASSERT_NE(m, nullptr);
    const int last = m->lineCount() - 1;
    // A block takes a heading, 1000 entries and a separator, 1002 lines, which makes 20040 for the
    // twenty.
    ASSERT_EQ(last + 1, static_cast<int>(kBlocks * (kPerBlock + 2)));
    EXPECT_EQ(m->lineText(last), QStringLiteral("--------------------------------------------------------"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m->visualRect(m->model()->index(last, 0)).isValid(); }));
    m->scrollTo(m->model()->index(last, 0));
    EXPECT_TRUE(m->viewport()->rect().intersects(m->visualRect(m->model()->index(last, 0))));
}

TEST_F(RelocSecurityViews, SecurityDumpsTheTableCentredInAReadOnlyFixedPitchMemo)
{
    load(securityImage());
    auto* view = open<Tfrm_SECURITY>();
    EXPECT_EQ(view->objectName(), QStringLiteral("frm_SECURITY"));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("数字签名"));
    // Bytes 0x90, 0x00 and 0x03 show as dots, while 0x20 and 0x7F are kept as they are. The
    // literal is split after \x7F because the hex escape would otherwise take in the letters A to
    // F.
    EXPECT_EQ(lines(view),
              (QStringList{
                  QStringLiteral("00000000: 4D 5A 90 00 03 20 7F 41 42 43 44 45 46 47 48 49  ; MZ... \x7F" "ABCDEFGHI"),
                  QStringLiteral("00000010: 63                                               ; c"),
              }));
    EXPECT_TRUE(sink.entries.empty());
    EXPECT_EQ(view->frameGeometry().center(), available(view).center());

    auto* box = view->findChild<QScrollArea*>(QStringLiteral("ScrollBox1"));
    ASSERT_NE(box, nullptr);
    ListingView* m = memo(view);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(box->widget(), m);
    EXPECT_EQ(m->accessibleName(), QStringLiteral("数字签名数据"));
    EXPECT_EQ(m->accessibleDescription(), QStringLiteral("Memo1"));
    EXPECT_EQ(m->font().families().value(0), QStringLiteral("新宋体"));
    EXPECT_EQ(m->font().pixelSize(), 13);
    EXPECT_TRUE(m->font().fixedPitch());

    m->setFocus();
    m->setCurrentIndex(m->model()->index(0, 0));
    // This is the key that opens an editor in the relocation memo.
    QTest::keyClick(m, Qt::Key_F2);
    // No line editor opens over the rows (the find field is not one).
    EXPECT_EQ(m->viewport()->findChild<QLineEdit*>(), nullptr);
}

TEST_F(RelocSecurityViews, SignedSampleInBothViewsAndTheDumpOutlivesAReload)
{
    mem.replace(readTestData("hello64_signed.exe"));
    ASSERT_EQ(mem.size(), 16880u);
    auto* reloc = open<Tfrm_BASERELOC>();
    auto* security = open<Tfrm_SECURITY>();
    EXPECT_TRUE(sink.entries.empty());
    EXPECT_EQ(memo(reloc)->lineCount(), 56);
    // The table is 0x5F0 = 1520 bytes, exactly 95 full rows. The dump then closes with a row that
    // holds only the offset, which makes 96.
    EXPECT_EQ(memo(security)->lineCount(), 96);
    const QString first = QStringLiteral("00000000: F0 05 00 00 00 02 02 00 30 82 05 E1 06 09 2A 86  ; ........0.....*.");
    EXPECT_EQ(memo(security)->lineText(0), first);

    // Another file loaded: the open windows keep what they showed.
    load(securityImage());
    EXPECT_EQ(memo(security)->lineText(0), first);
    EXPECT_EQ(memo(security)->lineText(95), QStringLiteral("000005F0: "));
    EXPECT_EQ(memo(reloc)->lineText(55), QStringLiteral("--------------------------------------------------------"));
}

} // namespace
} // namespace vellumark::test
