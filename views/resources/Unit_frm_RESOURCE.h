#pragma once
// The resource directory: its tree, the selected directory's or data
// entry's fields, a preview of the data, and saving the data to a file.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"

class QAction;
class QFileDialog;
class QLabel;
class QModelIndex;
class QTreeView;

namespace vellumark {

class FieldGrid;
class ListingView;
struct ResourceTree;

class Tfrm_RESOURCE : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_RESOURCE(ImageBuffer& mem, MessageSink& sink);

    // Runs the save dialog; the chosen path, or nothing when cancelled.
    // Tests replace it to answer without a person.
    std::function<std::optional<QString>(QFileDialog&)> runSaveDialog;

    QTreeView* TreeView1;
    // Edit_Characteristics … Edit_NumberOfIdEntries.
    FieldGrid* DirectoryFields;
    // Edit_OffsetToData, Edit_Size, Edit_CodePage, Edit_FileOffset.
    FieldGrid* DataFields;
    ListingView* Memo1;
    QLabel* Image1;
    // What could not be read.
    QLabel* Label_Notes;
    // "另存为…": in the tree's context menu, and Ctrl+S.
    QAction* Action_SaveAs;

    // Selects a node of the tree and shows it.
    void TreeView1Change(const QModelIndex& current);
    // Saves the selected data entry's bytes that lie in the file.
    void SaveAsClick();

protected:
    void FormShow() override;

private:
    ImageBuffer& m_mem;
    std::shared_ptr<const ResourceTree> m_tree;
    // The file the tree was read from.
    std::string m_openedPath;
};

} // namespace vellumark
