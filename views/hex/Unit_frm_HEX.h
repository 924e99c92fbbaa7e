#pragma once
// The bytes behind every value: the file in rows of 16, each byte shaded by
// the innermost structure that holds it, with the structures listed beside
// it, the value under the cursor read as each common type, go-to by offset,
// RVA or VA, and a search for hex patterns or text. One window per loaded
// file; other windows ask it to show a range through the kit's requests.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/analysis/RegionMap.h"
#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"
#include "widgets/Worker.h"

class QCheckBox;
class QFileDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QTreeView;

namespace vellumark {

class HexView;
class ImageLayout;
class ByteSearcher;

class Tfrm_HEX : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_HEX(ImageBuffer& mem, MessageSink& sink);

    // The image this window shows (the load it was opened on).
    const std::shared_ptr<const ImageLayout>& layout() const { return m_layout; }

    // Selects [offset, offset + length) and brings it into view; says so in
    // the status line when the range is not in the file.
    void showRange(std::uint64_t offset, std::uint64_t length);
    // The same for the bytes the loader maps at [rva, rva + length); says so
    // when the RVA has no place in the file.
    void showRvaRange(std::uint32_t rva, std::uint64_t length);

    enum class GotoKind { FileOffset, Rva, Va };
    // Moves to the place typed in Edit_Goto as the kind chosen; false (with
    // the reason in Label_Goto) when it has no place in the file.
    bool gotoTyped();
    // Finds the pattern typed in Edit_Find after (or before) the cursor, and
    // counts every match, on the worker.
    void findNext(bool backwards = false);
    void back();
    void forward();
    // The view that shows the structure under the cursor.
    void openStructure();
    // Runs the save dialog; replaced in tests. Empty when cancelled.
    std::function<std::optional<QString>(QFileDialog&)> runSaveDialog;
    // Waits for a running search and shows its result (tests).
    void waitForSearch() { m_search.waitUntilFinished(); }

    HexView* HexView1;
    QTreeView* TreeView_Regions;
    QLabel* Label_Status;
    QPlainTextEdit* Memo_Inspector;
    QComboBox* ComboBox_GotoKind;
    QLineEdit* Edit_Goto;
    QLabel* Label_Goto;
    QComboBox* ComboBox_FindKind;
    QLineEdit* Edit_Find;
    QCheckBox* CheckBox_IgnoreCase;
    QLabel* Label_Find;
    QProgressBar* ProgressBar_Find;
    QLabel* Label_Notes;

protected:
    void FormShow() override;

private:
    void cursorMoved();
    void visit(std::uint64_t offset, std::uint64_t length);
    void copyAs(int format);
    void saveSelection();
    QString statusText() const;

    ImageBuffer& m_mem;
    std::shared_ptr<const ImageLayout> m_layout;
    RegionMap m_regions;
    // Places visited by go-to, requests, the region list and search hits.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_history;
    std::size_t m_historyAt = 0;
    // The pattern last searched, and its count once known.
    QString m_searchedText;
    int m_searchedKind = -1;
    bool m_searchedCase = false;
    std::shared_ptr<const ByteSearcher> m_searcher;
    std::optional<std::uint64_t> m_count;
    QString m_message;
    // Last, so that it stops first when the window goes.
    Worker m_search;
};

} // namespace vellumark
