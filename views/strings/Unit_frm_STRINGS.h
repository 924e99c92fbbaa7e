#pragma once
// Every readable text in the file: ASCII and UTF-16LE runs, listed as the
// scan finds them, with their offset, RVA, region, kind and length; filtered
// by a text or a regular expression, sorted by any column, copied, exported,
// and linked to their bytes in the hex view.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/image/ByteView.h"
#include "views/strings/StringTable.h"
#include "widgets/FormWindow.h"
#include "widgets/Worker.h"

class QAction;
class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QSpinBox;

namespace vellumark {

class Tfrm_STRINGS : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_STRINGS(ImageBuffer& mem, MessageSink& sink);

    // Our choice: above this many strings the filter and the sort run on a
    // worker; below, at once.
    static constexpr std::size_t kInlineRows = 100000;

    QLineEdit* Edit_Filter;
    QCheckBox* CheckBox_Regex;
    QCheckBox* CheckBox_Case;
    QLabel* Label_Count;
    QLabel* Label_FilterError;
    QSpinBox* SpinEdit_MinLength;
    QCheckBox* CheckBox_AnyBmp;
    QCheckBox* CheckBox_Sections;
    QProgressBar* ProgressBar1;
    StringTableView* ListView1;
    QLabel* Label_Status;

    QAction* Action_CopyText;
    QAction* Action_CopyOffset;
    QAction* Action_CopyRow;
    QAction* Action_SelectAll;
    QAction* Action_Export;

    // Runs the export dialog; the chosen path, or nothing when cancelled.
    std::function<std::optional<QString>(QFileDialog&)> runSaveDialog;

    StringTableModel* tableModel() const { return m_model; }
    // The scan has reached the end of what it scans.
    bool scanFinished() const { return m_scanFinished; }
    // Waits for the scan, the filter and an export, and shows what they
    // delivered; for callers that cannot run an event loop until then.
    void waitUntilIdle();

    // Asks the hex view for the row's bytes.
    void showRowBytes(int row);
    // Writes the shown rows to the chosen file.
    void ExportClick();

protected:
    void FormShow() override;

private:
    void rescan();
    void reorder();
    void receive(std::vector<FoundString> strings);
    void scanEnded(std::uint64_t total);
    void ordered(std::vector<std::uint32_t> order, std::size_t upTo);
    void catchUp(std::size_t from);
    void showCount();
    void setStatus(const QString& text);

    ImageBuffer& m_mem;
    std::string m_openedPath;
    std::shared_ptr<const ImageLayout> m_layout;
    StringTableModel* m_model;
    StringFilterOptions m_filterSpec;
    StringOrderSpec m_orderSpec;
    // A worker is ordering the rows; strings arriving meanwhile wait for it.
    bool m_ordering = false;
    bool m_scanFinished = false;
    QString m_scanState;
    // Last, so that they stop first when the window goes.
    Worker m_exportWorker;
    Worker m_orderWorker;
    Worker m_scanWorker;
};

} // namespace vellumark
