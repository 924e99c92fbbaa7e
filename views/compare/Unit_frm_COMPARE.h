#pragma once
// Two files compared: the file loaded when the window opens (A) and a second
// one (B), by structure in a tree of groups, and by byte side by side, at the
// same file offsets or section against matched section. Both comparisons run
// on threads of their own; neither file is ever written.

#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"
#include "widgets/Worker.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace vellumark {

class HexView;
struct ByteDiff;
struct FileComparison;

class Tfrm_COMPARE : public FormWindow {
    Q_OBJECT
public:
    // A is `mem` as it is now; `fileB` was read and checked by the opener (see
    // readComparable), or is empty until a file is dropped on the window.
    Tfrm_COMPARE(ImageBuffer& mem, MessageSink& sink, ImageBuffer fileB = {});

    QLabel* Label_Files;
    QLabel* Label_Summary;
    QLabel* Label_Notes;
    QProgressBar* ProgressBar1;
    QTabWidget* PageControl_Compare;
    QCheckBox* CheckBox_OnlyDiff;
    QPushButton* Btn_Export;
    QTreeWidget* TreeView_Diff;
    QComboBox* ComboBox_Align;
    QComboBox* ComboBox_Section;
    QPushButton* Btn_PrevDiff;
    QPushButton* Btn_NextDiff;
    QLabel* Label_Runs;
    QProgressBar* ProgressBar_Bytes;
    HexView* HexView_A;
    HexView* HexView_B;

    // Reads and checks the file at `path` as a load does and compares it as B.
    // A file that fails says why in the window's notes; B stays as it was.
    bool setFileB(const QString& path);

    // F8 and Shift+F8: the next and previous run of differing bytes after
    // (before) the cursor, selected in both views.
    void FindNextDiff();
    void FindPrevDiff();
    // The byte view, aligned by section, at the k-th matched pair.
    void showSectionPair(std::size_t k);
    // 导出…: the tree's differences as text, to a file the user names.
    void Btn_ExportClick();
    // Runs the export's save dialog; replaced in tests. Empty when cancelled.
    std::function<std::optional<QString>(QFileDialog&)> runSaveDialog;

    // Both comparisons have ended and are shown.
    bool finished() const;
    // Waits for both comparisons and shows them; for callers that cannot run
    // an event loop until then.
    void waitUntilFinished();
    std::shared_ptr<const FileComparison> comparison() const { return m_comparison; }
    std::shared_ptr<const ByteDiff> byteDiff() const { return m_byteDiff; }

protected:
    void FormShow() override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void startComparison();
    void showComparison(std::shared_ptr<const FileComparison> c);
    void fillTree();
    void TreeView_DiffActivated(QTreeWidgetItem* item);
    void ComboBox_AlignSelect();
    void startByteDiff();
    void showByteDiff(std::shared_ptr<const ByteDiff> d);
    void selectRun(std::size_t index);
    void showFiles();
    void showNotes(const QString& extra);

    ImageBuffer m_a;
    ImageBuffer m_b;
    std::shared_ptr<const FileComparison> m_comparison;
    std::shared_ptr<const ByteDiff> m_byteDiff;
    QString m_loadNote;
    bool m_filled = false;
    bool m_syncing = false;
    // Last, so that they stop first when the window goes.
    Worker m_byteWorker;
    Worker m_worker;
};

} // namespace vellumark
