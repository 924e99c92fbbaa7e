/*
 * Shows an image's resource directory as a tree, with the selected node's fields, a text and
 * picture preview, and a way to save its data. FormShow walks the resources into a ResourceTree
 * that the window and ResourceTreeModel share; a node's number in it is the internal id of its
 * model index, and the handlers work from that number. Selecting a node runs TreeView1Change,
 * which fills the panes and decides whether saving is offered; SaveAsClick then asks the same tree
 * for the node's bytes. The row-bytes command instead resolves the node against the image loaded
 * at that moment.
 */
#include "views/resources/Unit_frm_RESOURCE.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>
#include <filesystem>

#include "core/image/LoaderRva.h"
#include "core/text/Messages.h"
#include "core/directories/ResourcePreview.h"
#include "core/directories/ResourceWalk.h"
#include "widgets/FieldGrid.h"
#include "core/image/ImageLayout.h"
#include "widgets/ListingView.h"
#include "widgets/RowBytes.h"
#include "widgets/SaveFile.h"
#include "widgets/UiCommon.h"

namespace vellumark {

namespace {

// TreeView1Change fills these rows by position, 0 to 5, so a row moved here must be moved there
// too, or a value lands under another field's label.
constexpr FieldRow kDirectoryRows[] = {
    {"Edit_Characteristics", "Characteristics", "目录属性标志"},
    {"Edit_TimeDateStamp", "TimeDateStamp", "资源生成的时间标志"},
    {"Edit_MajorVersion", "MajorVersion", "主版本号"},
    {"Edit_MinorVersion", "MinorVersion", "次版本号"},
    {"Edit_NumberOfNamedEntries", "NumberOfNamedEntries", "以名称命名的项数"},
    {"Edit_NumberOfIdEntries", "NumberOfIdEntries", "以ID命名的项数"},
};
// Filled by position as well, 0 to 3. The first three values come from the data entry itself; the
// file offset is no part of that structure and is taken from the node's dataOffset.
constexpr FieldRow kDataRows[] = {
    {"Edit_OffsetToData", "OffsetToData", "资源数据的RVA"},
    {"Edit_Size", "Size", "资源数据的大小"},
    {"Edit_CodePage", "CodePage", "资源数据的代码页"},
    {"Edit_FileOffset", "FileOffset", "资源数据的文件偏移"},
};

// Our choice: a picture larger than this is shown scaled down to fit.
constexpr int kPictureSide = 256;

// The tree over the walk's nodes: each index carries its node's number, and
// a row's text is made when it is drawn, so a large directory costs no item
// objects.
class ResourceTreeModel final : public QAbstractItemModel {
public:
    // The model shares ownership of the tree, so the nodes stay alive for as long as the view can
    // ask for them. The tree is const, so the model has no row changes to signal.
    ResourceTreeModel(std::shared_ptr<const ResourceTree> tree, QObject* parent)
        : QAbstractItemModel(parent), m_tree(std::move(tree))
    {
    }

    // Turns a node number, which must be within the array, into its model index. A directory's
    // children lie side by side in the array, so the row is the distance from the parent's
    // firstChild: with firstChild 5, node 7 is row 2. index() does the reverse sum, 5 + 2 = 7, and
    // the two must stay in step.
    QModelIndex indexOf(std::uint32_t node) const
    {
        const ResourceNode& n = m_tree->nodes[node];
        // The root has no parent to count from; it is the single top-level row.
        if (n.parent == ResourceNode::kNone)
            return createIndex(0, 0, quintptr{node});
        return createIndex(static_cast<int>(node - m_tree->nodes[n.parent].firstChild), 0, quintptr{node});
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
    {
        // rowCount gives 0 for a leaf and for an empty tree, so this test also keeps the sum below
        // from running past the parent's children.
        if (column != 0 || row < 0 || row >= rowCount(parent))
            return {};
        if (!parent.isValid())
            return createIndex(0, 0, quintptr{0});
        const ResourceNode& p = m_tree->nodes[parent.internalId()];
        return createIndex(row, 0, quintptr{p.firstChild + static_cast<std::uint32_t>(row)});
    }

    // For the root the result is an invalid index, which is what ends a climb through the parents
    // such as the one in FormShow.
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid())
            return {};
        const std::uint32_t p = m_tree->nodes[child.internalId()].parent;
        return p == ResourceNode::kNone ? QModelIndex() : indexOf(p);
    }

    // The top level has one row, the root, or none when the walk gave no nodes. Below it only a
    // Directory node has rows. A Repeat node gets 0 although it leads to a directory, so a
    // directory that points back to one of its ancestors cannot make the tree endless.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        if (!parent.isValid())
            return m_tree->nodes.empty() ? 0 : 1;
        const ResourceNode& n = m_tree->nodes[parent.internalId()];
        return n.kind == ResourceNodeKind::Directory ? static_cast<int>(n.childCount) : 0;
    }

    int columnCount(const QModelIndex& = QModelIndex()) const override { return 1; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return {};
        return text(m_tree->nodes[index.internalId()]);
    }

    // The header is hidden; assistive technology still names the column.
    QVariant headerData(int, Qt::Orientation, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("资源")) : QVariant();
    }

private:
    // The order of the tests matters: a name wins over the depth, so a type given by name shows
    // that name, and only an unnamed entry at depth 1 is looked up as a resource type. Deeper IDs
    // are shown as decimal numbers.
    QString text(const ResourceNode& n) const
    {
        QString s;
        // Our choice: the root directory is an item of its own, so that its
        // fields can be selected like any other directory's.
        if (n.depth == 0) {
            s = QStringLiteral("资源目录");
        } else if (n.named) {
            const std::u16string name = m_tree->name(n);
            // The length is passed along so that a zero character inside the name does not end it
            // early.
            s = QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size()));
            // Our choice: a name cut by the end of the file ends in "…".
            if (n.nameCut)
                s += QStringLiteral("…");
        } else if (n.depth == 1) {
            s = fromCore(resourceTypeText(n.id));
        } else {
            s = QString::number(n.id);
        }
        // Our choice: an entry leading to a directory shown elsewhere says which.
        if (n.kind == ResourceNodeKind::Repeat)
            s += QStringLiteral(" （指向已显示的目录 ") + hexText(n.target, 8) + QStringLiteral("）");
        else if (n.kind == ResourceNodeKind::Unreadable)
            s += QStringLiteral(" ") + fromCore(kNotInFileText);
        return s;
    }

    std::shared_ptr<const ResourceTree> m_tree;
};

FieldGrid* fieldGrid(std::span<const FieldRow> rows, QWidget* parent)
{
    // The edits show hexadecimal values; the fixed-width font keeps their digits aligned from row
    // to row.
    auto* grid = new FieldGrid(rows, parent, 2);
    for (int i = 0; i < grid->count(); ++i)
        grid->edit(i)->setFont(monospaceFont(13));
    return grid;
}

// Our choice: the saved file's suggested name is its type, name and
// language IDs (or names), in the opened file's folder.
QString suggestedName(const ResourceTree& tree, std::uint32_t node)
{
    QStringList parts;
    // Climbs from the data entry towards the root and prepends each part, so that the parts read
    // from the top down. The root, at depth 0, adds nothing. Type 16, ID 1 and language 1033 give
    // 16_1_1033.bin.
    for (std::uint32_t i = node; tree.nodes[i].depth > 0; i = tree.nodes[i].parent) {
        const ResourceNode& n = tree.nodes[i];
        if (n.named) {
            const std::u16string name = tree.name(n);
            parts.prepend(QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size())));
        } else {
            parts.prepend(QString::number(n.id));
        }
    }
    QString name = parts.join(QLatin1Char('_')) + QStringLiteral(".bin");
    // A name from the file must not lead into another folder.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

} // namespace

// Only builds the controls; the image is read in FormShow. TreeView1 has no model yet, and so no
// selection model whose signal could be connected here.
Tfrm_RESOURCE::Tfrm_RESOURCE(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_RESOURCE"));
    setWindowTitle(QStringLiteral("资源目录"));
    setFont(tahomaFont(11));
    resize(960, 640);

    auto* split = new QSplitter(Qt::Horizontal, this);
    TreeView1 = new QTreeView(split);
    nameControl(TreeView1, QStringLiteral("TreeView1"), QStringLiteral("资源树"));
    TreeView1->setAccessibleDescription(QStringLiteral("TreeView1: 资源目录的类型、名称和语言"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setUniformRowHeights(true);
    // With this policy the context menu is made up of the tree's own actions, which is why
    // Action_SaveAs is added to the tree as well as to the window.
    TreeView1->setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* right = new QWidget(split);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    DirectoryFields = fieldGrid(kDirectoryRows, right);
    DataFields = fieldGrid(kDataRows, right);
    column->addWidget(DirectoryFields);
    column->addWidget(DataFields);

    auto* previews = new QHBoxLayout;
    Memo1 = new ListingView(right);
    nameControl(Memo1, QStringLiteral("Memo1"), QStringLiteral("资源数据预览"));
    Memo1->setAccessibleDescription(QStringLiteral("Memo1: 选中资源数据的内容"));
    Memo1->setFont(cjkMonospaceFont(13, QStringLiteral("新宋体")));
    previews->addWidget(Memo1, 1);
    Image1 = new QLabel(right);
    nameControl(Image1, QStringLiteral("Image1"), QStringLiteral("资源图片"));
    Image1->setAccessibleDescription(QStringLiteral("Image1: 选中资源的图片"));
    Image1->setTextFormat(Qt::PlainText);
    Image1->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // Keeps 128 pixels for the picture's column, so that it does not collapse while no picture is
    // shown.
    Image1->setMinimumWidth(kPictureSide / 2);
    previews->addWidget(Image1);
    column->addLayout(previews, 1);

    Label_Notes = notesLabel(right);
    column->addWidget(Label_Notes);

    split->addWidget(TreeView1);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 660});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    Action_SaveAs = new QAction(QStringLiteral("另存为…"), this);
    Action_SaveAs->setObjectName(QStringLiteral("Action_SaveAs"));
    Action_SaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    Action_SaveAs->setShortcutContext(Qt::WindowShortcut);
    // TreeView1Change enables it once a node has bytes to save. While disabled, the action ignores
    // its shortcut too.
    Action_SaveAs->setEnabled(false);
    addAction(Action_SaveAs);
    TreeView1->addAction(Action_SaveAs);
    connect(Action_SaveAs, &QAction::triggered, this, [this] { guarded([this] { SaveAsClick(); }); });

    // An accepted dialog without a selected file counts as cancelled, so first() is not called on
    // an empty list.
    runSaveDialog = [](QFileDialog& dialog) -> std::optional<QString> {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
}

void Tfrm_RESOURCE::FormShow()
{
    // Kept as a copy because m_mem may hold another file by the time the user saves; SaveAsClick
    // needs both paths.
    m_openedPath = m_mem.sourcePath();
    m_tree = std::make_shared<const ResourceTree>(walkResources(m_mem, platformOf(m_mem.view())));
    auto* model = new ResourceTreeModel(m_tree, TreeView1);
    TreeView1->setModel(model);
    // setModel gives the view a new selection model, so the connection must come after it. It must
    // also come before setCurrentIndex below, or the first selection would not fill the panes.
    connect(TreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { guarded([&] { TreeView1Change(current); }); });
    // After "另存为…" in the tree's menu; the node as the file loaded now holds it.
    offerRowBytes(
        TreeView1,
        [this](const QModelIndex& row) -> std::optional<RowStructure> {
            if (!row.isValid() || !m_tree)
                return std::nullopt;
            return resourceNodeStructure(*m_tree, m_mem.layout()->loader(), static_cast<std::uint32_t>(row.internalId()));
        },
        sayInNotes(Label_Notes));

    showNotes(Label_Notes, joinedLines(m_tree->notes));
    if (m_tree->nodes.empty())
        return;
    // The version information shows at once when there is any. Our choice:
    // without any data entry, the root directory is selected.
    constexpr std::uint32_t kRtVersion = 16;
    // Falling back to node 0 is valid because an empty tree has already returned above.
    const QModelIndex first = model->indexOf(m_tree->firstDataEntry(kRtVersion).value_or(0));
    // Opens each ancestor in turn, since a collapsed one would hide the selected entry.
    for (QModelIndex p = first.parent(); p.isValid(); p = p.parent())
        TreeView1->expand(p);
    // Needed when the root itself is the selection: it has no parent, so the loop above opens
    // nothing.
    TreeView1->expand(model->index(0, 0));
    TreeView1->setCurrentIndex(first);
    TreeView1->scrollTo(first);
}

// Everything is cleared and saving is switched off before the first test, so an early return
// leaves no values of the previous node behind. A Repeat or Unreadable node ends that way, with
// empty panes.
void Tfrm_RESOURCE::TreeView1Change(const QModelIndex& current)
{
    DirectoryFields->clear();
    DataFields->clear();
    Memo1->clearListing();
    Image1->clear();
    Action_SaveAs->setEnabled(false);
    if (!current.isValid() || !m_tree)
        return;
    const auto node = static_cast<std::uint32_t>(current.internalId());
    const ResourceNode& n = m_tree->nodes[node];
    if (n.kind == ResourceNodeKind::Directory) {
        const IMAGE_RESOURCE_DIRECTORY& d = n.directory;
        // Two digits per byte: eight for the 32-bit members, four for the 16-bit ones.
        DirectoryFields->setHex(0, d.Characteristics, 8);
        DirectoryFields->setHex(1, d.TimeDateStamp, 8);
        DirectoryFields->setHex(2, d.MajorVersion, 4);
        DirectoryFields->setHex(3, d.MinorVersion, 4);
        DirectoryFields->setHex(4, d.NumberOfNamedEntries, 4);
        DirectoryFields->setHex(5, d.NumberOfIdEntries, 4);
        return;
    }
    if (n.kind != ResourceNodeKind::Data)
        return;
    DataFields->setHex(0, n.data.OffsetToData, 8);
    DataFields->setHex(1, n.data.Size, 8);
    DataFields->setHex(2, n.data.CodePage, 8);
    DataFields->setHex(3, n.dataOffset, 8);
    const ResourcePreview preview = previewResource(*m_tree, node);
    if (preview.lines)
        Memo1->setListing(preview.lines);
    if (!preview.picture.empty()) {
        const QImage image = QImage::fromData(preview.picture.data(), static_cast<int>(preview.picture.size()));
        // Data that Qt cannot decode gives a null image, and Image1 then stays empty.
        if (!image.isNull()) {
            QPixmap pixmap = QPixmap::fromImage(image);
            // Pictures are only ever shrunk: 512 by 128 becomes 256 by 64, while 32 by 32 keeps
            // its size.
            if (pixmap.width() > kPictureSide || pixmap.height() > kPictureSide)
                pixmap = pixmap.scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            Image1->setPixmap(pixmap);
        }
    }
    // Our choice: saving is offered only when some of the data lies in the file.
    Action_SaveAs->setEnabled(!m_tree->dataBytes(node).empty());
}

// Repeats the checks made on selection, because the method is public and can be called without the
// action being enabled. A node without bytes ends it before any dialog opens.
void Tfrm_RESOURCE::SaveAsClick()
{
    const QModelIndex current = TreeView1->currentIndex();
    if (!current.isValid() || !m_tree)
        return;
    const auto node = static_cast<std::uint32_t>(current.internalId());
    const auto bytes = m_tree->dataBytes(node);
    if (bytes.empty())
        return;
    QFileDialog dialog(this, QStringLiteral("另存为"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!m_openedPath.empty())
        dialog.setDirectory(QFileInfo(QFile::decodeName(m_openedPath.c_str())).absolutePath());
    dialog.selectFile(suggestedName(*m_tree, node));
    const std::optional<QString> chosen = runSaveDialog(dialog);
    if (!chosen || chosen->isEmpty())
        return;
    // Neither the file this window shows nor the one loaded since is written.
    saveToChosenFile(*chosen, {m_openedPath, m_mem.sourcePath()}, bytes, m_sink);
}

} // namespace vellumark
