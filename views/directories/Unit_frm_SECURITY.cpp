#include "views/directories/Unit_frm_SECURITY.h"

#include <QAction>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "core/directories/CertificateDump.h"
#include "signature/CertificateTable.h"
#include "views/signature/Unit_frm_SIGNATURE.h"
#include "widgets/ListingView.h"
#include "widgets/RowBytes.h"
#include "widgets/UiCommon.h"

namespace vellumark {

Tfrm_SECURITY::Tfrm_SECURITY(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_SECURITY"));
    setWindowTitle(QStringLiteral("数字签名"));
    setFont(tahomaFont(11));
    resize(608, 375);

    ScrollBox1 = new QScrollArea(this);
    nameControl(ScrollBox1, QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setFrameShape(QFrame::NoFrame);

    Memo1 = new ListingView;
    nameControl(Memo1, QStringLiteral("Memo1"), QStringLiteral("数字签名数据"));
    Memo1->setFont(cjkMonospaceFont(13, QStringLiteral("新宋体")));
    // Our choice: a table of hundreds of megabytes (millions of dump lines)
    // shows its first lines at once.
    Memo1->layOutInBatches();
    ScrollBox1->setWidget(Memo1);
    // Beside "复制" and "全选" in the listing's menu: the check of what the dump shows.
    auto* verify = new QAction(QStringLiteral("验证签名"), Memo1);
    verify->setObjectName(QStringLiteral("ListingVerifySignature"));
    Memo1->addAction(verify);
    connect(verify, &QAction::triggered, this, [this] { showModeless(new Tfrm_SIGNATURE(m_mem, m_sink)); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ScrollBox1);

    // The WIN_CERTIFICATE whose bytes a dump line shows: line i starts 16 i
    // bytes into the table, whose VirtualAddress is a file offset.
    offerRowBytes(Memo1, [this](const QModelIndex& row) -> std::optional<RowStructure> {
        if (!row.isValid())
            return std::nullopt;
        const ByteView mem = m_mem.view();
        const CertificateTable table = walkCertificateTable(mem, platformOf(mem));
        return certificateEntryAt(mem, table, table.begin + 16 * static_cast<std::uint64_t>(row.row()));
    });
}

void Tfrm_SECURITY::FormShow()
{
    Memo1->setListing(std::make_shared<const CertificateDump>(buildCertificateDump(m_mem, m_sink)));
}

} // namespace vellumark
