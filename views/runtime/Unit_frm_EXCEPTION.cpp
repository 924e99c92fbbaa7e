/*
 * Lists an image's exception directory in Memo1 and shows the selected function's unwind
 * information in Memo2. FormShow reads an ExceptionListing, which serves both as Memo1's lines and
 * as the source the handlers ask about a line. A row of Memo1 is a line and not an entry number,
 * so each handler first has the listing translate or check it.
 */
#include "views/runtime/Unit_frm_EXCEPTION.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

#include "core/directories/ExceptionDirectory.h"
#include "widgets/DisasmAction.h"
#include "widgets/ListingView.h"
#include "widgets/RowBytes.h"
#include "widgets/UiCommon.h"

namespace vellumark {

Tfrm_EXCEPTION::Tfrm_EXCEPTION(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_EXCEPTION"));
    setWindowTitle(QStringLiteral("异常目录"));
    setFont(tahomaFont(11));
    resize(640, 600);

    // Made without a parent; the splitter takes ownership of both panes when they are added.
    Memo1 = new ListingView;
    nameControl(Memo1, QStringLiteral("Memo1"), QStringLiteral("异常目录项"));
    Memo1->setFont(cjkMonospaceFont(13, QStringLiteral("新宋体")));
    // Several lines can be selected at once, but Memo2 follows the current line alone.
    Memo1->setSelectionMode(QAbstractItemView::ExtendedSelection);

    Memo2 = new QPlainTextEdit;
    nameControl(Memo2, QStringLiteral("Memo2"), QStringLiteral("所选函数的展开信息"));
    Memo2->setReadOnly(true);
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo2->setFont(cjkMonospaceFont(13, QStringLiteral("新宋体")));

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setChildrenCollapsible(false);
    split->addWidget(Memo1);
    split->addWidget(Memo2);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    Label_Notes = notesLabel(this);
    Label_Notes->setContentsMargins(8, 4, 8, 4);
    showNotes(Label_Notes, QString());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
    layout->addWidget(Label_Notes);

    connect(Memo1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { Memo1Select(current.isValid() ? current.row() : -1); });
    // An entry's BeginAddress, its first word; notes and the heading name none.
    addDisassembleAction(Memo1, [this](int row) -> std::optional<std::uint32_t> {
        if (!m_listing || !m_listing->entryOfLine(static_cast<std::size_t>(row)))
            return std::nullopt;
        return rvaInColumn(Memo1->lineText(row), 0);
    });
    offerRowBytes(
        Memo1,
        [this](const QModelIndex& row) -> std::optional<RowStructure> {
            if (!row.isValid() || !m_listing)
                return std::nullopt;
            return m_listing->rowStructure(static_cast<std::size_t>(row.row()));
        },
        sayInNotes(Label_Notes));
}

void Tfrm_EXCEPTION::FormShow()
{
    // Stored before anything is selected, because Memo1Select reads m_listing to find the entry.
    m_listing = readExceptionDirectory(m_mem);
    Memo1->setListing(m_listing);
    // Our choice: the first entry is selected on open, so that its unwind
    // information shows at once.
    if (m_listing->entryCount() > 0)
        Memo1->setCurrentIndex(Memo1->model()->index(static_cast<int>(m_listing->firstEntryLine()), 0));
}

void Tfrm_EXCEPTION::Memo1Select(int row)
{
    Memo2->clear();
    if (!m_listing || row < 0)
        return;
    // Our choice: ARM64 and ARMv7 entries are shown as their two words;
    // their unwind data is not decoded, and Memo2 stays empty.
    const auto entry = m_listing->entryOfLine(static_cast<std::size_t>(row));
    // Tests whether the line has an entry at all, so entry number 0 passes.
    if (!entry)
        return;
    Memo2->setPlainText(joinedLines(m_listing->unwindInfo(*entry)));
}

} // namespace vellumark
