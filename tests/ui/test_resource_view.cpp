// The resource view: its tree, fields, previews and save.
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <optional>
#include <string>
#include <vector>

#include "core/image/FileRead.h"
#include "tests/support/ResourceImages.h"
#include "tests/support/UiTest.h"
#include "views/directories/Unit_frm_DIRCTORY.h"
#include "views/resources/Unit_frm_RESOURCE.h"
#include "widgets/ListingView.h"

namespace vellumark::test {
namespace {

using Strings = std::vector<std::string>;

std::vector<std::uint8_t> le32(std::initializer_list<std::uint32_t> values)
{
    std::vector<std::uint8_t> out;
    for (std::uint32_t v : values)
        for (int k = 0; k < 4; ++k)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    return out;
}

std::vector<std::uint8_t> versionResource()
{
    const auto fixed = le32({0xFEEF04BD, 0x10000, 0x00010002, 0x00030004, 0x00050006, 0x00070008, 0x3F, 0, 0x40004,
                             1, 0, 0, 0});
    return versionBlock(u"VS_VERSION_INFO", fixed, 52, false,
                        {versionBlock(u"StringFileInfo", {}, 0, true,
                                      {versionBlock(u"040904B0", {}, 0, true,
                                                    {versionString(u"FileDescription", u"<b>样例</b>")})})});
}

// A 2 x 2 icon image, 32 bits, with its mask.
std::vector<std::uint8_t> iconImage()
{
    auto d = le32({40, 2, 4});
    d.insert(d.end(), {1, 0, 32, 0});
    const auto rest = le32({0, 24, 0, 0, 0, 0});
    d.insert(d.end(), rest.begin(), rest.end());
    for (int k = 0; k < 4; ++k)
        d.insert(d.end(), {0x00, 0x00, 0xFF, 0xFF});
    d.insert(d.end(), 8, 0);
    return d;
}

std::vector<std::uint8_t> iconGroup(std::uint16_t id)
{
    std::vector<std::uint8_t> g = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 32, 0, 64, 0, 0, 0,
                                   static_cast<std::uint8_t>(id), 0};
    return g;
}

std::vector<std::uint8_t> sampleImage()
{
    return resourceImage({{3u, 1u, 1033, iconImage()},
                          {14u, 1u, 1033, iconGroup(1)},
                          {14u, 2u, 1033, iconGroup(9)},
                          {6u, 1u, 1033, {0, 0, 2, 0, 'h', 0, 'i', 0}},
                          {u"<i>TYPE</i>", u"NAME", 2052, {0x4D, 0x5A}},
                          {16u, 1u, 1033, versionResource(), 1200},
                          {24u, 1u, 1033, {'<', 'a', '/', '>'}}})
        .build();
}

class ResourceView : public UiTest {
protected:
    Tfrm_RESOURCE* open()
    {
        auto* v = new Tfrm_RESOURCE(mem, sink);
        v->show();
        return v;
    }
    // The index whose path of texts from the root is `path`.
    static QModelIndex find(QTreeView* tree, const QStringList& path)
    {
        QModelIndex at = tree->model()->index(0, 0);
        for (const QString& step : path) {
            QModelIndex next;
            for (int r = 0; r < tree->model()->rowCount(at); ++r)
                if (tree->model()->index(r, 0, at).data().toString() == step)
                    next = tree->model()->index(r, 0, at);
            if (!next.isValid()) {
                ADD_FAILURE() << step.toStdString();
                return {};
            }
            at = next;
        }
        return at;
    }
    static Strings lines(ListingView* memo)
    {
        Strings out;
        for (int i = 0; i < memo->lineCount(); ++i)
            out.push_back(memo->lineText(i).toStdString());
        return out;
    }
    static std::vector<std::string> edits(QWidget* v, const std::vector<const char*>& names)
    {
        std::vector<std::string> out;
        for (const char* n : names)
            out.push_back(editText(v, n).toStdString());
        return out;
    }
};

const std::vector<const char*> kDirectoryEdits = {"Edit_Characteristics", "Edit_TimeDateStamp",
                                                  "Edit_MajorVersion",    "Edit_MinorVersion",
                                                  "Edit_NumberOfNamedEntries", "Edit_NumberOfIdEntries"};
const std::vector<const char*> kDataEdits = {"Edit_OffsetToData", "Edit_Size", "Edit_CodePage", "Edit_FileOffset"};

TEST_F(ResourceView, OpensOnTheVersionInformation)
{
    mem.replace(sampleImage());
    auto* v = open();
    EXPECT_EQ(v->windowTitle(), QStringLiteral("资源目录"));
    const QModelIndex current = v->TreeView1->currentIndex();
    EXPECT_EQ(current, find(v->TreeView1, {"RT_VERSION (16)", "1", "1033"}));
    EXPECT_TRUE(v->TreeView1->isExpanded(current.parent()));
    const Strings version = lines(v->Memo1);
    ASSERT_GE(version.size(), 9u);
    EXPECT_EQ(version[0], "FileVersion: 1.2.3.4");
    EXPECT_EQ(version[1], "ProductVersion: 5.6.7.8");
    EXPECT_EQ(version[7], "StringFileInfo: 040904B0");
    EXPECT_EQ(version[8], "FileDescription: <b>样例</b>");
    EXPECT_EQ(edits(v, kDirectoryEdits), Strings(6, ""));
    const Strings data = edits(v, kDataEdits);
    // 92 bytes to the children, 120 of StringFileInfo.
    EXPECT_EQ(data[1], "000000D4");
    EXPECT_EQ(data[2], "000004B0");
    // The data lies at its RVA less 0xC00.
    EXPECT_EQ(std::stoul(data[3], nullptr, 16) + 0xC00, std::stoul(data[0], nullptr, 16));
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(ResourceView, TreeFieldsAndPreviews)
{
    mem.replace(sampleImage());
    auto* v = open();
    QTreeView* tree = v->TreeView1;
    const QModelIndex root = tree->model()->index(0, 0);
    EXPECT_EQ(root.data().toString(), QStringLiteral("资源目录"));
    QStringList types;
    for (int r = 0; r < tree->model()->rowCount(root); ++r)
        types << tree->model()->index(r, 0, root).data().toString();
    // Named types first, the text from the file as it is.
    EXPECT_EQ(types, (QStringList{"<i>TYPE</i>", "RT_ICON (3)", "RT_GROUP_ICON (14)", "RT_STRING (6)",
                                  "RT_VERSION (16)", "RT_MANIFEST (24)"}));

    // A directory fills its fields and empties the others.
    tree->setCurrentIndex(root);
    EXPECT_EQ(edits(v, kDirectoryEdits), (Strings{"00000000", "00000000", "0000", "0000", "0001", "0005"}));
    EXPECT_EQ(edits(v, kDataEdits), Strings(4, ""));
    EXPECT_EQ(v->Memo1->lineCount(), 0);
    EXPECT_FALSE(v->Action_SaveAs->isEnabled());

    struct Row {
        const char* name;
        QStringList path;
        Strings first;
        bool picture;
    };
    const Row rows[] = {
        {"a string block", {"RT_STRING (6)", "1", "1033"}, {"1: hi"}, false},
        {"a manifest", {"RT_MANIFEST (24)", "1", "1033"}, {"<a/>"}, false},
        {"an icon group with its image", {"RT_GROUP_ICON (14)", "1", "1033"}, {"2 x 2, 32, 64, 1"}, true},
        {"an icon group without its image", {"RT_GROUP_ICON (14)", "2", "1033"}, {"2 x 2, 32, 64, 9 （不在文件中）"}, false},
        {"an icon", {"RT_ICON (3)", "1", "1033"}, {"00000000: 28 00 00 00 02 00 00 00 04 00 00 00 01 00 20 00  ; (............. ."}, true},
        {"other data", {"<i>TYPE</i>", "NAME", "2052"}, {"00000000: 4D 5A                                            ; MZ"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tree->setCurrentIndex(find(tree, row.path));
        Strings shown = lines(v->Memo1);
        shown.resize(std::min(shown.size(), row.first.size()));
        EXPECT_EQ(shown, row.first);
        EXPECT_EQ(!v->Image1->pixmap().isNull(), row.picture);
        if (row.picture) {
            EXPECT_EQ(v->Image1->pixmap().size(), QSize(2, 2));
        }
        EXPECT_EQ(edits(v, kDirectoryEdits), Strings(6, ""));
        EXPECT_NE(editText(v, "Edit_FileOffset"), QString());
        EXPECT_TRUE(v->Action_SaveAs->isEnabled());
    }
    EXPECT_TRUE(v->Label_Notes->text().isEmpty());
    EXPECT_EQ(v->Label_Notes->textFormat(), Qt::PlainText);
}

TEST_F(ResourceView, DamagedDirectoriesShowWhatCanBeRead)
{
    PeBuilder b = withRdata();
    b.directory(2, 0x1000, 0x100);
    resDirectory(b, 0x1000, 0, 3);
    resEntry(b, 0x1000, 0, 1, 0x80000000); // back at the root
    resEntry(b, 0x1000, 1, 2, 0x80005000); // past the section
    resEntry(b, 0x1000, 2, 3, 0x30);
    resDataEntry(b, 0x1030, 0x9000, 16); // data outside the file
    load(b);
    auto* v = open();
    QTreeView* tree = v->TreeView1;
    const QModelIndex root = tree->model()->index(0, 0);
    EXPECT_EQ(tree->model()->index(0, 0, root).data().toString(),
              QStringLiteral("RT_CURSOR (1) （指向已显示的目录 00000000）"));
    EXPECT_EQ(tree->model()->index(1, 0, root).data().toString(), QStringLiteral("RT_BITMAP (2) （不在文件中）"));
    // The only data entry is selected: its fields show, its offset does not.
    EXPECT_EQ(tree->currentIndex(), tree->model()->index(2, 0, root));
    EXPECT_EQ(edits(v, kDataEdits), (Strings{"00009000", "00000010", "00000000", ""}));
    EXPECT_EQ(lines(v->Memo1), Strings{"OffsetToData: 00009000 （不在文件中）"});
    EXPECT_EQ(v->Label_Notes->text(), QStringLiteral("目录 00005000 不在文件中\n数据 00009000 不在文件中"));
    EXPECT_FALSE(v->Action_SaveAs->isEnabled());
    EXPECT_TRUE(sink.messages().empty());
}

TEST_F(ResourceView, SavesTheSelectedDataButNeverOntoTheOpenedFile)
{
    QTemporaryDir dir;
    const QString opened = dir.filePath(QStringLiteral("opened.exe"));
    {
        QFile f(opened);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const auto bytes = sampleImage();
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    ASSERT_TRUE(readWholeFile(QFile::encodeName(opened).toStdString(), mem));
    auto* v = open();
    std::optional<QString> answer;
    QString suggested;
    v->runSaveDialog = [&](QFileDialog& d) {
        suggested = d.selectedFiles().value(0);
        return answer;
    };
    // The context menu of the tree holds the item.
    EXPECT_TRUE(v->TreeView1->actions().contains(v->Action_SaveAs));
    EXPECT_EQ(v->Action_SaveAs->text(), QStringLiteral("另存为…"));

    v->TreeView1->setCurrentIndex(find(v->TreeView1, {"RT_MANIFEST (24)", "1", "1033"}));
    const QString target = dir.filePath(QStringLiteral("manifest.xml"));
    answer = target;
    QApplication::setActiveWindow(v);
    QTest::keyClick(v->TreeView1, Qt::Key_S, Qt::ControlModifier);
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("<a/>"));
    EXPECT_TRUE(QFileInfo(suggested).fileName().startsWith(QStringLiteral("24_1_1033")));

    // Cancelled: nothing happens.
    answer.reset();
    v->Action_SaveAs->trigger();
    // Onto the opened file, by its path or through a link: refused.
    const QString link = dir.filePath(QStringLiteral("link.exe"));
    ASSERT_TRUE(QFile::link(opened, link));
    for (const QString& path : {opened, link, dir.path() + QStringLiteral("/./opened.exe")}) {
        answer = path;
        v->Action_SaveAs->trigger();
    }
    EXPECT_EQ(sink.messages(), Strings(3, "不能保存到已打开的文件"));
    EXPECT_EQ(QFileInfo(opened).size(), static_cast<qint64>(sampleImage().size()));
    sink.clear();
    // A folder cannot be written.
    answer = dir.path();
    v->Action_SaveAs->trigger();
    EXPECT_EQ(sink.messages(), Strings{"保存失败"});
}

TEST_F(ResourceView, OpensFromTheResourceRow)
{
    mem.replace(sampleImage());
    auto* d = new Tfrm_DIRCTORY(mem, sink);
    d->show();
    QTest::mouseDClick(d->findChild<QLineEdit*>(QStringLiteral("Edit_RESOURCE")), Qt::LeftButton);
    const auto views = windowsOf<Tfrm_RESOURCE>();
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(views[0]->parentWidget(), nullptr);
    EXPECT_EQ(views[0]->windowTitle(), QStringLiteral("资源目录"));
    EXPECT_EQ(views[0]->Memo1->lineText(0), QStringLiteral("FileVersion: 1.2.3.4"));
    EXPECT_TRUE(sink.messages().empty());
}

} // namespace
} // namespace vellumark::test
