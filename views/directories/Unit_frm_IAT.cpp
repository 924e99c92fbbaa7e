/*
 * Shows the slots of the import address table, one per row, and offers the bytes of a row's slot
 * and a search for calls through it. The constructor builds the widgets and registers both row
 * callbacks before there is a listing. FormShow then builds the listing and gives it both to Memo1
 * and to m_listing, so a row number means the same slot in the view and in the callbacks.
 */
#include "views/directories/Unit_frm_IAT.h"

#include <QLabel>
#include <QVBoxLayout>
#include <memory>

#include "core/directories/IatListing.h"
#include "core/image/ImageLayout.h"
#include "widgets/DisasmAction.h"
#include "widgets/ListingView.h"
#include "widgets/RowBytes.h"
#include "widgets/UiCommon.h"

namespace vellumark {

Tfrm_IAT::Tfrm_IAT(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_IAT"));
    setWindowTitle(QStringLiteral("导入地址表"));
    setFont(tahomaFont(11));
    resize(640, 560);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    Label_Notes = notesLabel(this);
    Label_Notes->setContentsMargins(8, 6, 8, 0);
    layout->addWidget(Label_Notes);

    Memo1 = new ListingView(this);
    nameControl(Memo1, QStringLiteral("Memo1"), QStringLiteral("导入地址表的槽"));
    Memo1->setAccessibleDescription(QStringLiteral("Memo1: 导入地址表的槽"));
    Memo1->setFont(monospaceFont(13));
    layout->addWidget(Memo1, 1);

    offerRowBytes(
        Memo1,
        [this](const QModelIndex& row) -> std::optional<RowStructure> {
            // m_listing is null until FormShow has run, and an invalid index has row -1, which the
            // cast below would turn into a huge number.
            if (!row.isValid() || !m_listing)
                return std::nullopt;
            return m_listing->rowStructure(static_cast<std::size_t>(row.row()));
        },
        sayInNotes(Label_Notes));
    addFindCallsAction(Memo1, [this](int row) -> std::optional<std::uint32_t> {
        const auto s = m_listing ? m_listing->rowStructure(static_cast<std::size_t>(row)) : std::nullopt;
        return s ? s->rva : std::nullopt;
    });
}

void Tfrm_IAT::FormShow()
{
    auto listing = std::make_shared<IatListing>(m_mem.share(), sharedLoaderOf(m_mem));
    showNotes(Label_Notes, joinedLines(listing->problems()));
    // Kept before the move on the next line, which leaves the local pointer empty.
    m_listing = listing;
    Memo1->setListing(std::move(listing));
}

} // namespace vellumark
