#include "views/directories/Unit_frm_SECURITY.h"

#include <QAction>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "core/directories/CertificateDump.h"
#include "views/signature/Unit_frm_SIGNATURE.h"
#include "widgets/ListingView.h"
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
}

void Tfrm_SECURITY::FormShow()
{
    Memo1->setListing(std::make_shared<const CertificateDump>(buildCertificateDump(m_mem, m_sink)));
}

} // namespace vellumark
