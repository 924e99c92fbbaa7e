// The signature window: what it shows once its worker is done, the file it
// reads, and the places that open it.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "tests/support/HostileImages.h"
#include "tests/support/TestData.h"
#include "tests/support/UiTest.h"
#include "views/directories/Unit_frm_DIRCTORY.h"
#include "views/directories/Unit_frm_SECURITY.h"
#include "views/signature/Unit_frm_SIGNATURE.h"
#include "widgets/ListingView.h"

namespace vellumark::test {
namespace {

using Strings = std::vector<std::string>;

// Fixture for windows that read the loaded image on a worker: tests load mem, open a window, wait
// for the worker, then compare lines of Memo1. Messages are checked through sink, and windows are
// counted to tell whether a gesture opened one or closing deleted one.
class SignatureWindow : public UiTest {
protected:
    // Blocks until the worker is done, so callers can read Memo1 at once. The image must be in mem
    // before the call.
    Tfrm_SIGNATURE* openFinished()
    {
        auto* w = new Tfrm_SIGNATURE(mem, sink);
        w->show();
        w->waitUntilFinished();
        return w;
    }
    static bool shows(const Tfrm_SIGNATURE* w, const char* line)
    {
        return listingLines(w->Memo1).contains(QString::fromUtf8(line));
    }
    // Zero means that none opened, or that closed ones were really deleted.
    static int signatureWindows() { return static_cast<int>(windowsOf<Tfrm_SIGNATURE>().size()); }
};

TEST_F(SignatureWindow, ShowsTheVerdictsOfTheFileLoadedWhenItOpened)
{
    mem.replace(readTestData("hello64_signed.exe"));
    auto* w = new Tfrm_SIGNATURE(mem, sink);
    w->show();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("签名验证"));
    EXPECT_EQ(w->objectName(), QStringLiteral("frm_SIGNATURE"));
    // A load while the worker runs changes nothing it reads.
    mem.replace(readTestData("hello64.exe"));
    w->waitUntilFinished();
    ASSERT_TRUE(w->finished());
    // These lines still describe the signed file although mem now holds the unsigned one, so the
    // window must take its data when it is constructed.
    EXPECT_EQ(w->Label_Status->text(), QStringLiteral("验证完成"));
    EXPECT_TRUE(w->ProgressBar1->isHidden());
    EXPECT_EQ(w->Memo1->lineText(0), QStringLiteral("证书表：文件偏移 00003C00，Size 000005F0"));
    // Digest, signature and chain are judged separately: the first two pass here while the
    // self-signed certificate still leaves the chain untrusted.
    for (const char* line : {"摘要一致", "签名：签名有效", "签名者主题：/CN=Vellumark test signer", "时间戳：无时间戳",
                             "证书链不受信任：self-signed certificate"})
        EXPECT_TRUE(shows(w, line)) << line;
    EXPECT_TRUE(sink.messages().empty()) << "the window says everything in its own text";

    // Opened now, on the unsigned file.
    auto* now = openFinished();
    // The first window stays open meanwhile; a new one reads whatever mem holds at that moment.
    EXPECT_EQ(now->Memo1->lineCount(), 1);
    EXPECT_EQ(now->Memo1->lineText(0), QStringLiteral("安全目录的 VirtualAddress 为 0：没有数字签名"));
}

TEST_F(SignatureWindow, DamagedTablesGetTheirLines)
{
    struct Case {
        const char* shape;
        const char* line;
    };
    const Case cases[] = {
        {"a certificate entry whose dwLength is 0",
         "偏移 00000600 处的 dwLength 为 00000000，小于头的 8 字节：遍历在此停止"},
        {"a certificate entry whose dwLength runs past the file", "dwLength：7F0005F0"},
        {"a certificate table of 1 MiB of garbage", "WIN_CERTIFICATE 1：文件偏移 00000400"},
    };
    // Shapes are looked up by name, and make() builds the image just for the match.
    const auto shapes = hostileImages();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        bool found = false;
        for (const HostileImage& s : shapes)
            if (std::string(s.name) == c.shape) {
                mem.replace(s.make());
                found = true;
            }
        // Without this stop, a renamed shape would leave the previous case's image loaded and test
        // that instead.
        ASSERT_TRUE(found);
        auto* w = openFinished();
        EXPECT_TRUE(shows(w, c.line)) << w->Memo1->lineText(0).toStdString();
        w->close();
    }
}

TEST_F(SignatureWindow, ClosingWhileHashingStopsTheWorker)
{
    // 64u << 20 is 67,108,864 bytes, enough work for the worker to be busy when close() comes.
    mem.replace(signedImageOf(64u << 20));
    auto* w = new Tfrm_SIGNATURE(mem, sink);
    w->show();
    w->close();
    // Deleting the window joins its worker: this returns once the worker has stopped.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(signatureWindows(), 0);
}

TEST_F(SignatureWindow, TheSecurityRowOpensItAfterTheButtonsCheck)
{
    PeBuilder none;
    // Directory 4 is the security directory. Its size is 0x10 but its address is 0, and the
    // address alone makes it count as unsigned.
    none.directory(4, 0, 0x10);
    load(none);
    auto* v = new Tfrm_DIRCTORY(mem, sink);
    v->show();
    sink.clear();
    QLineEdit* address = v->findChild<QLineEdit*>(QStringLiteral("Edit_SECURITY"));
    QLineEdit* size = v->findChild<QLineEdit*>(QStringLiteral("Edit_SECURITY_SIZE"));
    ASSERT_TRUE(address && size);
    // Three gestures follow: double click, Return and the menu's last entry. Each must report once
    // and open nothing.
    QTest::mouseDClick(address, Qt::LeftButton);
    QTest::keyClick(size, Qt::Key_Return);
    QMenu* menu = v->rowMenu(address);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().last()->text(), QStringLiteral("验证签名"));
    menu->actions().last()->trigger();
    delete menu;
    // Parentheses make this three copies of the one message.
    EXPECT_EQ(sink.messages(), Strings(3, "没有数字签名"));
    EXPECT_EQ(signatureWindows(), 0);
    sink.clear();

    // Signed now: each gesture opens a window of its own; the button still opens the dump.
    mem.replace(readTestData("hello64_signed.exe"));
    // The view was opened on the unsigned image, so the check must look at mem at the time of the
    // gesture. The fields swap gestures compared with the first round.
    QTest::mouseDClick(size, Qt::LeftButton);
    QTest::keyClick(address, Qt::Key_Enter);
    EXPECT_EQ(signatureWindows(), 2);
    EXPECT_TRUE(windowsOf<Tfrm_SECURITY>().isEmpty());
    v->Btn_SECURITY->click();
    EXPECT_EQ(windowsOf<Tfrm_SECURITY>().size(), 1);
    EXPECT_EQ(signatureWindows(), 2);
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(SignatureWindow, TheCertificateDumpsMenuOpensIt)
{
    mem.replace(readTestData("hello64_signed.exe"));
    auto* dump = new Tfrm_SECURITY(mem, sink);
    dump->show();
    QStringList texts;
    for (QAction* a : dump->Memo1->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("复制"), QStringLiteral("全选"), QStringLiteral("验证签名"),
                                  QStringLiteral("在十六进制视图中显示")}));
    // Index 2 is the verify entry, as the list of texts above establishes.
    dump->Memo1->actions().at(2)->trigger();
    ASSERT_EQ(signatureWindows(), 1);
    Tfrm_SIGNATURE* w = windowsOf<Tfrm_SIGNATURE>().first();
    w->waitUntilFinished();
    EXPECT_TRUE(shows(w, "摘要一致"));
}

} // namespace
} // namespace vellumark::test
