#include "views/directories/Unit_frm_BASERELOC.h"

#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "core/directories/RelocListing.h"
#include "widgets/ListingView.h"
#include "widgets/RowBytes.h"
#include "widgets/UiCommon.h"

namespace vellumark {

Tfrm_BASERELOC::Tfrm_BASERELOC(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_BASERELOC"));
    setWindowTitle(QStringLiteral("重定位表"));
    setFont(tahomaFont(11));
    resize(657, 468);

    Memo1 = new ListingView(this);
    nameControl(Memo1, QStringLiteral("Memo1"), QStringLiteral("重定位列表"));
    Memo1->setLinesEditable(true);
    // The window's proportional font, set on the memo itself: a styled list
    // does not take it over from its window.
    Memo1->setFont(font());
    // Our choice: a directory of hundreds of thousands of entries shows its
    // first rows at once.
    Memo1->layOutInBatches();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);

    // The bytes the lines were read from: the block header or the entry.
    offerRowBytes(Memo1, [this](const QModelIndex& row) -> std::optional<RowStructure> {
        if (!row.isValid() || !m_lines)
            return std::nullopt;
        return m_lines->rowStructure(static_cast<std::size_t>(row.row()));
    });
}

void Tfrm_BASERELOC::FormShow()
{
    // Messages (the tag, the translation) go to the sink before the lines show.
    RelocListing listing = buildRelocListing(m_mem, m_sink);
    m_lines = std::make_shared<const RelocLines>(std::move(listing.lines));
    Memo1->setListing(m_lines);
}

void Tfrm_BASERELOC::placeOnScreen()
{
    moveToScreenTopLeft(this);
}

} // namespace vellumark
