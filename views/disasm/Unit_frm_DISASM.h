#pragma once
// The disassembly of the code at an address: one line per instruction,
// decoded on demand as the user scrolls either way through the section's raw
// data, with the imports, exports, entry point, TLS callbacks, sections and
// strings its operands reach named in a comment. Branches are followed and
// retraced; the calls through one import are searched on a worker.

#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/analysis/CodeAnnotation.h"
#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"
#include "widgets/Worker.h"

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTreeView;

namespace vellumark {

class Disassembler;
class DisasmModel;
class ListingView;

class Tfrm_DISASM : public FormWindow {
    Q_OBJECT
public:
    // At rva; without one, at AddressOfEntryPoint.
    explicit Tfrm_DISASM(ImageBuffer& mem, MessageSink& sink, std::optional<std::uint32_t> rva = std::nullopt);
    ~Tfrm_DISASM() override;

    // Shows a new window at rva, unless the file's Machine is not decoded:
    // then "不支持的机器类型" goes to the sink and no window opens (null).
    static Tfrm_DISASM* open(ImageBuffer& mem, MessageSink& sink, std::optional<std::uint32_t> rva = std::nullopt);

    QLabel* Label_Where;
    QLineEdit* Edit_Goto;
    QTreeView* ListView1;
    QProgressBar* ProgressBar1;
    ListingView* ListView_Calls;
    QLabel* Label_Notes;
    QAction* Action_Follow;
    QAction* Action_Copy;
    QAction* Action_ShowBytes;
    QAction* Action_FindCalls;

    // Moves to rva (kept for Alt+Left when `remember`); false, said in the
    // window's text, when it has no file offset by the loader's rule.
    bool goTo(std::uint32_t rva, bool remember = true);
    // Edit_Goto's text: an RVA, or a VA when at or above ImageBase.
    bool goToText(const QString& text);
    // Follows the current line's branch or call.
    bool followCurrent();
    void back();
    void forward();
    // Every call and jump through the IAT slot at slotRva in the section shown.
    void findCalls(std::uint32_t slotRva);
    // Waits for a search and shows its rows; for callers with no event loop.
    void waitUntilFinished();

    // The line's columns joined by two blanks, the comment after "; ".
    QString lineText(int row) const;
    int lineCount() const;
    int currentRow() const;
    // The VA of the current line; nothing when there is none.
    std::optional<std::uint64_t> currentVa() const;

protected:
    void FormShow() override;

private:
    void Edit_GotoReturn();
    void ListView1ContextMenu(const QPoint& at);
    void showBytesClick();
    void copyClick();
    void findCallsClick();
    void callsActivated(const QModelIndex& index);
    void showCalls(std::uint64_t slotVa, std::vector<std::uint64_t> sites);
    void fetchAround();
    void setNotes();
    bool moveTo(std::uint32_t rva);

    ImageBuffer& m_mem;
    std::optional<std::uint32_t> m_startRva;
    std::shared_ptr<const ImageLayout> m_layout;
    std::shared_ptr<const CodeAnnotator> m_annotator;
    std::unique_ptr<Disassembler> m_disasm;
    // The search's own handle: a handle serves one thread.
    std::shared_ptr<Disassembler> m_searchDisasm;
    DisasmModel* m_model = nullptr;
    std::vector<std::uint64_t> m_backStack;
    std::vector<std::uint64_t> m_forwardStack;
    std::vector<std::uint64_t> m_callSites;
    QString m_status;
    QStringList m_problems;
    // Last, so that it stops first when the window goes.
    Worker m_worker;
};

} // namespace vellumark
