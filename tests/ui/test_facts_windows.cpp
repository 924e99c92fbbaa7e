// The file-facts and Rich header windows: the values they show against
// outside tools, the checksum verdicts, what 复制全部 copies, the entropy
// graph, and closing while the threads hash.
#include <QAbstractItemModel>
#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit_main.h"
#include "tests/support/FactsImages.h"
#include "tests/support/TestData.h"
#include "tests/support/UiTest.h"
#include "views/facts/EntropyGraph.h"
#include "views/facts/Unit_frm_FILEINFO.h"
#include "views/facts/Unit_frm_RICH.h"
#include "widgets/UiCommon.h"
#include "widgets/ViewRequests.h"

namespace vellumark::test {
namespace {

using Strings = std::vector<std::string>;

// Reads the display text of the cells in column order, so that a test can compare a whole row, its
// remark column included, with one list.
QStringList rowTexts(const QAbstractItemModel* model, int row)
{
    QStringList out;
    for (int c = 0; c < model->columnCount(); ++c)
        out << model->index(row, c).data().toString();
    return out;
}

class FactsWindows : public UiTest {
protected:
    // Waits for the background work before returning, because values read earlier could still be
    // missing. Tests that need a window in the middle of its work construct it themselves.
    Tfrm_FILEINFO* openFileInfo()
    {
        auto* w = new Tfrm_FILEINFO(mem, sink);
        w->show();
        w->waitUntilFinished();
        EXPECT_TRUE(w->finished());
        return w;
    }
    // Needs no wait: the tests read the fields as soon as the window is shown.
    Tfrm_RICH* openRich()
    {
        auto* w = new Tfrm_RICH(mem, sink);
        w->show();
        return w;
    }
};

struct FileCase {
    const char* file;
    // Field name and text, from hashlib, pefile 2023.2.7, ssdeep 2.14.1, the
    // npm TLSH port 1.0.8 ("T1" in front) and osslsigncode.
    std::vector<std::pair<const char*, const char*>> fields;
    const char* checkSumVerdict;
    const char* certificate;
    // Regions as listed: headers, some sections, the overlay.
    std::vector<QStringList> regions;
};

TEST_F(FactsWindows, FileInfoShowsWhatTheOutsideToolsCompute)
{
    // The three files cover different outcomes. The DLL has no overlay, so those fields are empty.
    // The signed program's overlay is its certificate table, 0x3C00 + 0x5F0 = 0x41F0, which is the
    // file's whole 16880 bytes. In the last one the stored checksum 0000BED7 differs from the
    // computed 0000EBD7, which gives the mismatch verdict.
    const FileCase cases[] = {
        {"hello64.dll",
         {{"Edit_MD5", "57883700cccd1d0506e72c27cb6251c7"},
          {"Edit_SHA1", "f5eb5a351a62334115abaded5187a01a1ca4ab88"},
          {"Edit_SHA256", "e0f5e248545c7f05092e9ac3e47225d323ec4bac548fd51c1e08749ea49d943d"},
          {"Edit_SHA512", "362c0e77828993348b1d8c15905f2d0ab68b04cdb3294ea40b4bc5f3be41a61870fd051a2ec98ff0a6788102fbb8f3"
                          "fd1f92c7832044650f2f23084bff66ef83"},
          {"Edit_Imphash", "a81081766089537b8af865a77b9f3df8"},
          {"Edit_Authentihash_SHA1", "596084b3e88ce4505813f8564f400d71b7e6d628"},
          {"Edit_Authentihash_SHA256", "06e3f54969e2f463fcf3c01aaeb284ecb39b190a74c534f67ad5da52bf712dc5"},
          {"Edit_RichHash", ""},
          {"Edit_Ssdeep", "192:yNh+wy2DouETuYmuyJOA99gwdKNJ6kHKDIPf23TF2oU+H1D9:yNYwy2cRyIA9CiG/Qkf23TUoFH1D"},
          {"Edit_Tlsh", "T16A42E80F37539CEEC506C1B8C6F7C774F6B0FA012AA28A2D1630D6762E21AD8533A519"},
          {"Edit_CheckSum_Stored", "0000B2E4"},
          {"Edit_CheckSum_Computed", "0000B2E4"},
          {"Edit_OverlayOffset", ""},
          {"Edit_OverlaySHA256", ""}},
         "校验和一致",
         "没有证书表",
         {{"（头部）", "00000000", "00000400", "2.233", "0dde21eabfd16ad11725054fd97ae687", ""},
          {".text", "00000400", "00001400", "6.046", "5a6619c52deefc32d648055f28c09bf5", ""},
          {".bss", "00000000", "00000000", "0.000", "d41d8cd98f00b204e9800998ecf8427e", ""},
          {".reloc", "00002E00", "00000200", "1.007", "39beb3774935b934073f4de5ea1db6b4", ""}}},
        {"hello64_signed.exe",
         {{"Edit_MD5", "6f0590f08c19e5d69056f69e6f6663db"},
          {"Edit_SHA256", "f44e2ec04c2eb6da4c2c3dd67dbbc46e748050aed310d3b70aa7b4dda69698b8"},
          {"Edit_Imphash", "e5bc70013fd5125e64cd1eea84c0c68c"},
          {"Edit_Authentihash_SHA1", "3bd0dafc5ade2d3b407e8b89c283e2d503c0377f"},
          {"Edit_Authentihash_SHA256", "ca0c0da47ddacc3faa342be9a1b82eaadeb6d2afde6b8166e07632fd1cf1ed86"},
          {"Edit_Ssdeep", "192:VLruZsMrWbHmHc9V9GJNzng0JjDHHK0IPqZGsnl/lWqSwN+q9ap9fJb:VLra7GV9GJNzg67nkonFpnNBm"},
          {"Edit_Tlsh", "T14E72C60F272398EDD24FD0FC84F64735A7B0FE0149A647291224E2B52F506A5AF7993A"},
          {"Edit_CheckSum_Stored", "0000E806"},
          {"Edit_CheckSum_Computed", "0000E806"},
          {"Edit_OverlayOffset", "00003C00"},
          {"Edit_OverlaySize", "000005F0"},
          {"Edit_OverlayEntropy", "7.400"},
          {"Edit_OverlaySHA256", "0cc0db922db91874d3fce2ce86a2f6f3251be7ea70de3c29a4a2e23f9c0b66ef"}},
         "校验和一致",
         "证书表位于附加数据中",
         {{"（头部）", "00000000", "00000400", "2.260", "ec8cf336b996930ea3507d482c5b5809", ""},
          {".text", "00000400", "00001800", "5.994", "faba9a788f601e7252c6af03f09eb194", ""},
          {"（附加数据）", "00003C00", "000005F0", "7.400", "43b283b175271ba3fc4412ee0927b230", ""}}},
        // Patched after linking, its checksum left as it was.
        {"delay32.exe",
         {{"Edit_SHA1", "80c13f4250ad8042cd718af11bfc97a1a8859198"},
          {"Edit_SHA512", "3ca31d66606f0725037327f7d00276160f66c359262d70dfc9e038bd13e94a0f17f0755c49bcd187fad76d5276"
                          "0977cc67cdc8b4c526dc370b693993b18fd558"},
          {"Edit_Imphash", "086f1204b22b76ec135f3747f6fd73bc"},
          {"Edit_Authentihash_SHA256", "8aadf9a4edb13c7acaefacb4607c6887a3856ecfc7354e7aa5b3cd0af6778588"},
          {"Edit_Ssdeep", "192:t3LBlj8VZQb/jsuy9th23VJL/aX3mtlloYZ8E/3Quepfc0j:t3wobbsuygJLymtlld8E/zeXj"},
          {"Edit_Tlsh", "T195723947FA02B4B7E295A6F888FAC7B6C73BB9114C738D36FF5463987925040BA1114B"},
          {"Edit_CheckSum_Stored", "0000BED7"},
          {"Edit_CheckSum_Computed", "0000EBD7"}},
         "校验和不一致",
         "没有证书表",
         {{"（头部）", "00000000", "00000400", "2.087", "ba9ce7e9905b31ddcabc6dbfd573adeb", ""},
          {".eh_fram", "00002A00", "00000A00", "4.508", "2b0e1d175d02e5489564f65b36a720bd", ""},
          {".reloc", "00003E00", "00000400", "5.092", "9dbbb1ef939c9f17437dfdce52db21b1", ""}}},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.file);
        mem.replace(readTestData(c.file));
        Tfrm_FILEINFO* w = openFileInfo();
        EXPECT_EQ(w->windowTitle(), QStringLiteral("文件信息"));
        // Fields are found by object name, so renaming an edit in the window breaks this table.
        for (const auto& [name, text] : c.fields)
            EXPECT_EQ(editText(w, name), QString::fromUtf8(text)) << name;
        EXPECT_EQ(w->Label_CheckSum->text(), QString::fromUtf8(c.checkSumVerdict));
        EXPECT_EQ(w->Label_OverlayCertificate->text(), QString::fromUtf8(c.certificate));
        EXPECT_EQ(w->Label_Status->text(), QStringLiteral("计算完成"));
        EXPECT_TRUE(w->ProgressBar1->isHidden());
        // Every region, its row as listed.
        const QAbstractItemModel* model = w->ListView_Regions->model();
        // Rows are searched for and not indexed, because a case lists only some of the regions. A
        // match needs equal text in each column, but the order of the rows is not checked.
        for (const QStringList& expected : c.regions) {
            bool found = false;
            for (int row = 0; row < model->rowCount() && !found; ++row)
                found = rowTexts(model, row) == expected;
            EXPECT_TRUE(found) << expected.join(QLatin1Char(' ')).toStdString();
        }
        EXPECT_TRUE(sink.messages().empty());
        w->close();
    }
}

TEST_F(FactsWindows, WhatABuilderImageLacksIsSaidInTheWindow)
{
    // No imports, no Rich header, CheckSum 0, and a section of random bytes:
    // code whose entropy says packed.
    PeBuilder b;
    b.section(".text", 0x1000, 0x1000, 0x400, 0x1000);
    // The fixed seed gives the same bytes on each run, so the entropy checked below does not vary.
    std::uint32_t x = 5;
    for (std::uint32_t i = 0x400; i < 0x1400; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. The top byte is
        // taken because the low bits of such a generator repeat after short periods.
        x = x * 1664525u + 1013904223u;
        b.u8(i, static_cast<std::uint8_t>(x >> 24));
    }
    load(b);
    Tfrm_FILEINFO* w = openFileInfo();
    EXPECT_EQ(w->Edit_Imphash->text(), QString());
    EXPECT_EQ(w->Edit_RichHash->text(), QString());
    // A stored checksum of zero has its own verdict, not set, and is not reported as a mismatch.
    EXPECT_EQ(w->Edit_CheckSum_Stored->text(), QStringLiteral("00000000"));
    EXPECT_EQ(w->Label_CheckSum->text(), QStringLiteral("未设置校验和"));
    const QString notes = w->Label_Notes->text();
    EXPECT_TRUE(notes.contains(QStringLiteral("没有 imphash"))) << notes.toStdString();
    EXPECT_TRUE(notes.contains(QStringLiteral("没有 Rich 头"))) << notes.toStdString();
    const QAbstractItemModel* model = w->ListView_Regions->model();
    // Row 0 is the headers and row 1 the section. The count is asserted because the cells are read
    // by these fixed indexes.
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral(".text"));
    // The maximum is 8 bits per byte. 4096 nearly uniform bytes come close to it but not exactly,
    // so the test asks for more than 7.9.
    EXPECT_GT(model->index(1, 3).data().toString().toDouble(), 7.9);
    EXPECT_EQ(model->index(1, 5).data().toString(), QStringLiteral("高熵（可能压缩或加密）"));
    // The remark belongs to the high-entropy row alone; the mostly empty headers get none.
    EXPECT_EQ(model->index(0, 5).data().toString(), QString());
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(FactsWindows, CopyAllCopiesEveryValueAsNameAndValueLines)
{
    mem.replace(readTestData("hello64_signed.exe"));
    Tfrm_FILEINFO* w = openFileInfo();
    // Cleared first so that text copied earlier cannot pass for the result of the click.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(w->Btn_CopyAll, Qt::LeftButton);
    const QString copied = QGuiApplication::clipboard()->text();
    const QStringList lines = copied.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The list holds complete lines, so each string must match a line from start to end. A field
    // without a value, such as the Rich hash here, is still copied with its name.
    for (const char* line :
         {"MD5: 6f0590f08c19e5d69056f69e6f6663db", "imphash: e5bc70013fd5125e64cd1eea84c0c68c",
          "Authentihash SHA-256: ca0c0da47ddacc3faa342be9a1b82eaadeb6d2afde6b8166e07632fd1cf1ed86",
          "Rich hash: ", "CheckSum: 0000E806", "CheckSum 校验: 校验和一致", "Overlay: 00003C00",
          "Overlay SHA-256: 0cc0db922db91874d3fce2ce86a2f6f3251be7ea70de3c29a4a2e23f9c0b66ef",
          "证书表: 证书表位于附加数据中",
          "区域 .text: 偏移 00000400，大小 00001800，熵 5.994，MD5 faba9a788f601e7252c6af03f09eb194"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line << "\n" << copied.toStdString();
    // One value per line, every line named.
    for (const QString& l : lines)
        EXPECT_TRUE(l.contains(QStringLiteral(": "))) << l.toStdString();
    // 16 fields, the two verdicts, 13 regions, and the note on the missing Rich header.
    EXPECT_EQ(lines.size(), 16 + 2 + 13 + 1);
}

TEST_F(FactsWindows, EntropyGraphDescribesItsHighestAndLowestWindows)
{
    EntropyGraph graph;
    graph.setObjectName(QStringLiteral("Image_Entropy"));
    // The first of equal windows is named: 8.0 at 0x100 before 0x300.
    graph.setSeries({256, 256, {3.0, 8.0, 0.5, 8.0, 0.5}}, 1280);
    // Five windows of 256 bytes fill the 1280. The highest is window 1, at 256 = 0x100. The lowest
    // is window 2, at 512 = 0x200, and not its equal at 0x400.
    EXPECT_EQ(graph.accessibleDescription(),
              QStringLiteral("Image_Entropy: 滑动窗口熵曲线，5 个窗口。最高：偏移 00000100 起 256 字节，8.000 位/字节。"
                             "最低：偏移 00000200 起 256 字节，0.500 位/字节。"));
    // The last window ends at the file's end, whatever the step.
    graph.setSeries({400, 300, {1.0, 2.0, 0.25}}, 1000);
    // The lowest window is number 2: 2 * 300 = 600 = 0x258, and 600 + 400 reaches the size of
    // 1000.
    EXPECT_TRUE(graph.accessibleDescription().endsWith(QStringLiteral("最低：偏移 00000258 起 400 字节，0.250 位/字节。")))
        << graph.accessibleDescription().toStdString();

    // In the window, over a real file: the curve's figures, and a click that
    // asks for the bytes.
    mem.replace(readTestData("hello64.dll"));
    Tfrm_FILEINFO* w = openFileInfo();
    EntropyGraph* g = w->Image_Entropy;
    EXPECT_EQ(g->objectName(), QStringLiteral("Image_Entropy"));
    // 12288 bytes: 512 windows of 256 bytes, 24 apart.
    EXPECT_EQ(g->series().points.size(), 512u);
    // The step is 12288 / 512 = 24, much less than the window's 256 bytes, so neighbouring windows
    // overlap.
    EXPECT_EQ(g->series().step, 24u);
    EXPECT_TRUE(g->accessibleDescription().startsWith(QStringLiteral("Image_Entropy: 滑动窗口熵曲线，512 个窗口。最高：")))
        << g->accessibleDescription().toStdString();
    const QRect plot = g->plotRect();
    // No request handler is installed at this point, so the click can only report in the status
    // label that the hex view is unavailable.
    QTest::mouseClick(g, Qt::LeftButton, {}, QPoint(plot.left(), plot.center().y()));
    EXPECT_EQ(w->Label_Status->text(), QStringLiteral("十六进制视图不可用"));

    ViewRequestHandlers server;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> asked;
    server.bytes = [&](std::uint64_t offset, std::uint64_t length) {
        asked.emplace_back(offset, length);
        return true;
    };
    setViewRequests(&server);
    // Emptied so that the check at the end can show that an accepted request writes no status
    // text.
    w->Label_Status->clear();
    QTest::mouseClick(g, Qt::LeftButton, {}, QPoint(plot.left(), plot.center().y()));
    QTest::mouseClick(g, Qt::LeftButton, {}, QPoint(plot.left() + plot.width() / 2, plot.center().y()));
    // The handler refers to locals of this test, so it is removed as soon as the clicks are done.
    setViewRequests(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    // The left edge of the plot stands for offset 0, and a click asks for a single byte, not for a
    // whole window.
    EXPECT_EQ(asked[0], (std::pair<std::uint64_t, std::uint64_t>(0, 1)));
    // A click can be no more exact than the pixel it lands on. One pixel covers 12288 / width
    // bytes, which is the tolerance, with one more for rounding.
    EXPECT_NEAR(static_cast<double>(asked[1].first), 12288 / 2.0, 12288.0 / plot.width() + 1);
    EXPECT_EQ(w->Label_Status->text(), QString());
}

TEST_F(FactsWindows, ClosingWhileHashingStopsBothThreads)
{
    PeBuilder b;
    b.section(".text", 0x1000, 0x1000, 0x400, 0x1000);
    // 64 MiB of data keeps the threads busy long enough for the window to be closed while they
    // work.
    b.resize(64u << 20);
    load(b);
    for (int i = 0; i < 3; ++i) {
        auto* w = new Tfrm_FILEINFO(mem, sink);
        showModeless(w);
        // Checks the precondition: if the hashing were already done, closing would have no running
        // thread to stop.
        EXPECT_FALSE(w->finished());
        // Closing joins both threads: this returns once they have stopped.
        w->close();
        // Deferred deletions are sent explicitly because processEvents does not deliver them when
        // no event loop is running. Without this a closed window could still be found by the last
        // check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(windowsOf<Tfrm_FILEINFO>().isEmpty());
}

struct RichCase {
    const char* name;
    PeBuilder image;
    const char* offset;
    const char* key;
    // A null pointer here or in verdict means the value is not checked, while an empty string
    // means the field must be empty.
    const char* checksum;
    const char* verdict;
    std::vector<QStringList> rows;
    const char* note; // a part of the notes; none when empty
};

TEST_F(FactsWindows, RichWindowShowsEntriesAndTheChecksumVerdict)
{
    // The second column is the entry's 32-bit id, split in the next two. For 010271B7 the upper
    // half is the product 0102 and the lower half 0x71B7 = 29111 the build, shown in decimal. The
    // fifth column is the use count.
    const std::vector<QStringList> entries = {
        {"0", "010271B7", "0102", "29111", "1", "Linker1400", "Visual Studio 2019 16.2.0 preview 4"},
        {"1", "010571B7", "0105", "29111", "25", "Utc1900_CPP", "Visual Studio 2019 16.2.0 preview 4"},
        {"2", "00010000", "0001", "0", "77", "Import", "未知"},
    };
    std::vector<QStringList> edited = entries;
    // Matches the patch at 0x9C in the edited case. The first entry starts 16 bytes after the
    // header at 0x80 and an entry takes 8, so entry 1 is at 0x98 and its count at 0x9C. The count
    // is stored XORed with the key.
    edited[1][4] = QStringLiteral("26");
    // The keys are the linker checksums of the builder's stub with these
    // entries, checked with pefile.
    const RichCase cases[] = {
        {"valid at 0x80", richImage(0x100, 0x80, 0xD0EEC642), "00000080", "D0EEC642", "D0EEC642", "校验一致", entries,
         ""},
        {"an edited count", richImage(0x100, 0x80, 0xD0EEC642).u32(0x9C, 26 ^ 0xD0EEC642), "00000080", "D0EEC642",
         "3EF0D125", "校验不一致", edited, ""},
        {"header at 0x200", richImage(0x300, 0x200, 0xD0EEC7C2), "00000200", "D0EEC7C2", "D0EEC7C2", "校验一致",
         entries, ""},
        {"no DanS", richImage(0x100, 0x80, 0xD0EEC642).u32(0x80, 0x12345678), "", "D0EEC642", "", "", {},
         "找不到按密钥解码为 DanS"},
        {"an unknown product and build", richImage(0x100, 0x80, 0x1234, {{0x7F00FFFF, 3}}), "00000080", "00001234",
         nullptr, nullptr, {{"0", "7F00FFFF", "7F00", "65535", "3", "未知", "未知"}}, ""},
    };
    // The checksum depends on where the header lies: moving it from 0x80 to 0x200 raises the key
    // by 0x180, from D0EEC642 to D0EEC7C2. When DanS cannot be found the key is still shown, but
    // the offset, checksum and rows are empty.
    for (const RichCase& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.image);
        Tfrm_RICH* w = openRich();
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Rich头信息"));
        EXPECT_EQ(w->Edit_Offset->text(), QString::fromUtf8(c.offset));
        EXPECT_EQ(w->Edit_Key->text(), QString::fromUtf8(c.key));
        // The guard is needed because fromUtf8 turns a null pointer into a null string, which
        // compares equal to an empty one and would demand an empty field.
        if (c.checksum) {
            EXPECT_EQ(w->Edit_Checksum->text(), QString::fromUtf8(c.checksum));
        }
        if (c.verdict) {
            EXPECT_EQ(w->Label_Checksum->text(), QString::fromUtf8(c.verdict));
        }
        const QAbstractItemModel* model = w->ListView1->model();
        // Asserted because the loop below uses the model's row number to index the expected rows.
        ASSERT_EQ(model->rowCount(), static_cast<int>(c.rows.size()));
        for (int r = 0; r < model->rowCount(); ++r)
            EXPECT_EQ(rowTexts(model, r), c.rows[static_cast<std::size_t>(r)]);
        // An empty note has the terminator as its first character. In that case the label must be
        // hidden and not just blank.
        if (*c.note) {
            EXPECT_TRUE(w->Label_Notes->text().contains(QString::fromUtf8(c.note))) << w->Label_Notes->text().toStdString();
        } else {
            EXPECT_TRUE(w->Label_Notes->isHidden()) << w->Label_Notes->text().toStdString();
        }
        EXPECT_TRUE(sink.messages().empty());
        w->close();
    }
}

TEST_F(FactsWindows, TheToolsMenuAndTheFileInfoWindowOpenTheRichWindow)
{
    auto main = std::make_unique<TFrm_main>(sink);
    main->show();
    const QString path = QString::fromStdString(testDataPath("hello64.dll"));
    // Stands in for the modal file dialog, which would block the test, and hands back the path as
    // if it had been chosen.
    main->runOpenDialog = [path](QFileDialog&) { return std::optional<QString>(path); };
    main->SpeedButton1Click();
    QAction* fileInfo = main->findChild<QAction*>(QStringLiteral("Action_FileInfo"));
    QAction* rich = main->findChild<QAction*>(QStringLiteral("Action_Rich"));
    ASSERT_TRUE(fileInfo && rich);
    // Drops whatever opening the file reported, so the counts below cover only the Rich requests.
    sink.clear();

    // No Rich header: a box and no window, from the menu and from the facts window.
    fileInfo->trigger();
    ASSERT_EQ(windowsOf<Tfrm_FILEINFO>().size(), 1);
    Tfrm_FILEINFO* w = windowsOf<Tfrm_FILEINFO>().first();
    w->waitUntilFinished();
    rich->trigger();
    QTest::mouseClick(w->Btn_Rich, Qt::LeftButton);
    // One message comes from the menu action and one from the button, in that order.
    EXPECT_EQ(sink.messages(), (Strings{"没有Rich头信息", "没有Rich头信息"}));
    EXPECT_TRUE(windowsOf<Tfrm_RICH>().isEmpty());

    // The facts window's button reads the file loaded now.
    sink.clear();
    // Replaces the bytes behind the open facts window without reloading it. The button must find
    // the new header although the window still shows the old file's values.
    main->mem.replace(richImage(0x100, 0x80, 0xD0EEC642).build());
    QTest::mouseClick(w->Btn_Rich, Qt::LeftButton);
    EXPECT_TRUE(sink.messages().empty());
    ASSERT_EQ(windowsOf<Tfrm_RICH>().size(), 1);
    EXPECT_EQ(windowsOf<Tfrm_RICH>().first()->Edit_Key->text(), QStringLiteral("D0EEC642"));
    main.reset();
}

} // namespace
} // namespace vellumark::test
