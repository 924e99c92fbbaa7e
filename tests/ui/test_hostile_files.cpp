// Damaged and hostile files: every window opens and shows what can be read,
// and text from the file is shown as the characters it holds.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>
#include <memory>

#include "app/Unit_main.h"
#include "tests/support/AllWindows.h"
#include "tests/support/HostileImages.h"
#include "tests/support/UiTest.h"
#include "views/directories/Unit_frm_DELAY_IMPORT.h"
#include "views/directories/Unit_frm_EXPORT.h"
#include "views/directories/Unit_frm_IAT.h"
#include "views/directories/Unit_frm_IMPORT.h"
#include "views/runtime/Unit_frm_DEBUG.h"
#include "views/runtime/Unit_frm_TLS.h"
#include "views/resources/Unit_frm_RESOURCE.h"
#include "views/sections/Unit_frm_SECTION.h"
#include "widgets/ListingView.h"

namespace vellumark::test {
namespace {

class HostileFiles : public UiTest {};

TEST_F(HostileFiles, EveryWindowOpensOnEachShape)
{
    // Runs each factory of allWindows against each damaged image. The traces name both, so a
    // failure or crash report inside a window can be tied to its pair.
    for (const HostileImage& shape : hostileImages()) {
        SCOPED_TRACE(shape.name);
        // The image is swapped in place under the same mem object, which is why windows from the
        // previous round must be gone by now.
        mem.replace(shape.make());
        for (const auto& [name, make] : allWindows(mem, sink)) {
            SCOPED_TRACE(name);
            // The time covers building, showing and closing one window. It is printed only when
            // the environment variable is set, and no limit is checked.
            QElapsedTimer t;
            t.start();
            QWidget* w = make();
            w->show();
            w->close();
            if (qEnvironmentVariableIsSet("VELLUMARK_TIMES"))
                std::printf("%-70s %-26s %6lld ms\n", shape.name, name, static_cast<long long>(t.elapsed()));
        }
        // Deleting on close only posts a delete event, and no event loop runs here to handle it.
        // Sending it by hand frees such windows before the next image replaces the bytes they were
        // built on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Translation failures show once per window, never once per entry.
        EXPECT_LT(sink.messages().size(), 40u);
        EXPECT_TRUE(sink.errorReports().empty());
        // Makes the limit of 40 apply to one image at a time, over its whole set of windows.
        sink.clear();
    }
}

TEST_F(HostileFiles, WhatTheShapesShow)
{
    const auto shapes = hostileImages();
    // Finds an image by the start of its name and builds it. The first match wins, so a prefix
    // must be long enough to tell similar names apart. An unknown prefix records a failure and
    // returns no bytes, which lets the remaining checks run.
    const auto image = [&](const char* prefix) {
        for (const HostileImage& s : shapes)
            if (std::string(s.name).rfind(prefix, 0) == 0)
                return s.make();
        ADD_FAILURE() << prefix;
        return std::vector<std::uint8_t>();
    };
    mem.replace(image("65535 sections"));
    auto* sections = new TFrm_SECTION(mem, sink);
    sections->show();
    // The largest count a 16-bit NumberOfSections can hold.
    EXPECT_EQ(sections->ListView1->model()->rowCount(), 65535);

    // Every header that lies wholly in the file, and no more.
    mem.replace(image("NumberOfSections far past"));
    auto* cut = new TFrm_SECTION(mem, sink);
    cut->show();
    // Headers start at 0x80 + 248 = 376 and take 40 bytes each. In a file of 9216 bytes that
    // leaves 8840, room for 221.
    EXPECT_EQ(cut->ListView1->model()->rowCount(), (0x2400 - (0x80 + 248)) / 40);

    mem.replace(image("descriptors and thunks"));
    auto* imports = new Tfrm_IMPORT(mem, sink);
    imports->show();
    // The array runs to the end of the file: one module per whole descriptor.
    EXPECT_EQ(imports->ComboBoxEx1->count(), (4 << 20) / 20);
    // The header, then one ordinal per thunk up to the end of the file.
    EXPECT_EQ(imports->Memo1->lineCount(), 1 + ((4 << 20) - 0x14) / 4);
    EXPECT_EQ(imports->Memo1->lineText(1), QStringLiteral("00001014        -       @1"));

    // One callback per DWORD to the end of the section, then what is missing;
    // one debug row per whole entry there.
    mem.replace(image("TLS callbacks without a terminator"));
    auto* tls = new Tfrm_TLS(mem, sink);
    tls->show();
    // 1048576 callbacks of 4 bytes, then one line for the missing zero. Lines count from zero, so
    // that note has index 1048576.
    EXPECT_EQ(tls->Memo1->lineCount(), (4 << 20) / 4 + 1);
    EXPECT_EQ(tls->Memo1->lineText(0), QStringLiteral("00401000  00001000  .tls"));
    EXPECT_EQ(tls->Memo1->lineText((4 << 20) / 4), QStringLiteral("AddressOfCallBacks: 回调数组在文件中没有结束的零项"));
    // Uses the image already loaded for the TLS window; both tables are in it.
    auto* debug = new Tfrm_DEBUG(mem, sink);
    debug->show();
    // Entries of 28 bytes: 149796 fit in 4 MiB, and the last 16 bytes are ignored.
    EXPECT_EQ(debug->ListView1->model()->rowCount(), (4 << 20) / 28);
    EXPECT_EQ(debug->Memo1->lineText(0), QStringLiteral("PointerToRawData 00401000 （不在文件中）"));
    // Two types of 50,000 names each; the first data entry is selected.
    mem.replace(image("a resource directory with 100,000"));
    auto* many = new Tfrm_RESOURCE(mem, sink);
    many->show();
    const QAbstractItemModel* model = many->TreeView1->model();
    // The tree has one root item; the types hang below it, and the names below those.
    const QModelIndex root = model->index(0, 0);
    ASSERT_EQ(model->rowCount(root), 2);
    EXPECT_EQ(model->rowCount(model->index(0, 0, root)), 50000);
    EXPECT_EQ(model->rowCount(model->index(1, 0, root)), 50000);
    // Names are numbered from 1, so row 49999 is 50000. Reading the last row of the second type
    // shows that neither list was cut short.
    EXPECT_EQ(model->index(49999, 0, model->index(1, 0, root)).data().toString(), QStringLiteral("50000"));
    EXPECT_EQ(many->TreeView1->currentIndex().data().toString(), QStringLiteral("1033"));

    // Each directory shows once; every way back to one is a leaf that says where it leads.
    mem.replace(image("resource subdirectories that loop"));
    auto* loop = new Tfrm_RESOURCE(mem, sink);
    loop->show();
    const QAbstractItemModel* m = loop->TreeView1->model();
    // Texts of the direct children only, in row order, so each level can be compared as a list.
    const auto texts = [&](const QModelIndex& parent) {
        QStringList out;
        for (int r = 0; r < m->rowCount(parent); ++r)
            out << m->index(r, 0, parent).data().toString();
        return out;
    };
    const QModelIndex top = m->index(0, 0);
    // The directory at 00000000 is the top one itself. Following the second entry into it again
    // would never end, so that entry becomes a leaf.
    EXPECT_EQ(texts(top), (QStringList{"RT_CURSOR (1)", "RT_BITMAP (2) （指向已显示的目录 00000000）"}));
    const QModelIndex a = m->index(0, 0, top);
    // Entry 3 is the only one here that opens a further directory, and the single entry in that
    // one leads back to 00000040.
    EXPECT_EQ(texts(a), (QStringList{"1 （指向已显示的目录 00000000）", "2 （指向已显示的目录 00000040）", "3"}));
    EXPECT_EQ(texts(m->index(2, 0, a)), QStringList{"1 （指向已显示的目录 00000040）"});
    mem.replace(image("a delay-load table of 2,000"));
    auto* delay = new Tfrm_DELAY_IMPORT(mem, sink);
    delay->show();
    ASSERT_EQ(delay->ComboBoxEx1->count(), 2000);
    // A heading and 20 functions for the module chosen at first.
    EXPECT_EQ(delay->Memo1->lineCount(), 21);
    EXPECT_EQ(delay->Memo1->lineText(1), QStringLiteral("00010A74      0000      DelayedFunction0"));
    // Changing the index from code doesn't emit activated, which Qt reserves for a choice by the
    // user, so the signal is raised by hand to make the window list the last module.
    emit delay->ComboBoxEx1->activated(1999);
    EXPECT_EQ(delay->ComboBoxEx1->itemText(1999), QStringLiteral("delay1999.dll"));
    // The hint 0013 is 19 in hex, the same number as in the function's name.
    EXPECT_EQ(delay->Memo1->lineText(20), QStringLiteral("00062A98      0013      DelayedFunction19"));

    mem.replace(image("an IAT of 100,000"));
    auto* iat = new Tfrm_IAT(mem, sink);
    iat->show();
    EXPECT_EQ(iat->Memo1->lineCount(), 100001);
    EXPECT_EQ(iat->Memo1->lineText(1), QStringLiteral("000CDE34  00007FF800000000  module0.dll!ImportedFunction0"));
    EXPECT_EQ(iat->Memo1->lineText(100), QStringLiteral("000CE14C  0000000000000000"));
    EXPECT_EQ(iat->Memo1->lineText(99999),
              QStringLiteral("00191324  00007FF800000620  module999.dll!ImportedFunction98"));

    // Sizes of 4 GiB: what lies in the section is listed, the rest is said.
    mem.replace(image("a delay-load table and an IAT of 4 GiB"));
    auto* farDelay = new Tfrm_DELAY_IMPORT(mem, sink);
    farDelay->show();
    EXPECT_EQ(farDelay->ComboBoxEx1->count(), 0x2000 / 32);
    // The division rounds down to 2047 whole entries, which with the heading makes 2048 lines.
    EXPECT_EQ(farDelay->Memo1->lineCount(), 1 + (0x2000 - 1) / 4);
    EXPECT_TRUE(farDelay->Label_Notes->text().contains(QStringLiteral("没有以 0 结束")));
    auto* farIat = new Tfrm_IAT(mem, sink);
    farIat->show();
    EXPECT_EQ(farIat->Memo1->lineCount(), 1 + 0x2000 / 4);
    // The largest 32-bit size, 0xFFFFFFFF, holds 1073741823 whole slots of 4 bytes. Taking off the
    // 2048 listed leaves 1073739775.
    EXPECT_EQ(farIat->Label_Notes->text(), QStringLiteral("其后 1073739775 个槽（不在文件中）"));
}

TEST_F(HostileFiles, TextFromTheFileIsPlain)
{
    PeBuilder b = withRdata();
    // This name is exactly eight characters, so it fills the section header's name field with no
    // terminating zero.
    b.section("<b>x</b>", 0x3000, 0x100, 0x400, 0x100);
    // Directory 1 is the imports. 40 bytes is room for one descriptor and the zero one that ends
    // the table.
    b.directory(1, 0x1000, 40);
    // The lookup table's RVA is zero, so the functions have to be read from the address table at
    // 0x1300.
    descriptor(b, 0x1000, 0, 0, 0, 0x1200, 0x1300);
    name(b, 0x1200, "<img src=x>");
    b.u32(at(0x1300), 0x1400);
    byName(b, 0x1400, 1, "<i>f</i>");
    // Directory 0 is the exports, and 0x0C into it is the RVA of the DLL's name.
    b.directory(0, 0x1800, 40).u32(at(0x180C), 0x1900);
    name(b, 0x1900, "<b>x</b>");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a[*]<b>x<i>.exe"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(b.build().data()), static_cast<qint64>(b.build().size()));
    f.close();

    auto main = std::make_unique<TFrm_main>(sink);
    main->show();
    // Answers in place of the file dialog, so the click loads the file by the same route as a
    // user's choice.
    main->runOpenDialog = [path](QFileDialog&) { return std::optional<QString>(path); };
    QTest::mouseClick(main->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(main->Edit1->text(), path);
    main->Btn_SECTION->click();
    main->Btn_DIRCTORY->click();
    // value(0) gives a null pointer when no window opened, which the next check turns into a plain
    // failure.
    auto* sections = windowsOf<TFrm_SECTION>().value(0);
    ASSERT_NE(sections, nullptr);
    // The title shows the path as it is, "[*]" included.
    EXPECT_EQ(sections->windowHandle()->title(), QStringLiteral("节表信息__") + path);
    EXPECT_EQ(sections->ListView1->model()->index(1, 0).data().toString(), QStringLiteral("<b>x</b>"));

    // Built straight on the main window's mem, so they show the file just loaded through the
    // dialog.
    auto* imports = new Tfrm_IMPORT(main->mem, sink);
    imports->show();
    EXPECT_EQ(imports->ComboBoxEx1->itemText(0), QStringLiteral("<img src=x>"));
    EXPECT_EQ(imports->Memo1->lineText(1), QStringLiteral("00001300      0001      <i>f</i>"));
    auto* exports = new Tfrm_EXPORT(main->mem, sink);
    exports->show();
    EXPECT_EQ(exports->LabeledEdit_DllName->text(), QStringLiteral("<b>x</b>"));

    // Every name above holds markup: no label anywhere may read it as markup.
    int seen = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QLabel* l : top->findChildren<QLabel*>())
            if (l->text().contains(QLatin1Char('<'))) {
                ++seen;
                EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
            }
    // The format check in the loop names a label that begins to show such text; this count then
    // fails as well and has to be raised on purpose.
    EXPECT_EQ(seen, 0) << "no label shows a name from the file";
    main->close();
}

} // namespace
} // namespace vellumark::test
