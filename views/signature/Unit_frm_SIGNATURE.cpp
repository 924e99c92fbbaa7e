#include "views/signature/Unit_frm_SIGNATURE.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <string>
#include <utility>

#include "core/image/ImageLayout.h"
#include "core/text/Listing.h"
#include "signature/CertificateTable.h"
#include "signature/SignatureCheck.h"
#include "widgets/ListingView.h"
#include "widgets/RowBytes.h"
#include "widgets/UiCommon.h"

namespace vellumark {

namespace {

// The one line shown when the check itself failed; building it may throw too,
// and then the listing stays empty.
std::shared_ptr<const TextLines> errorLines(const char* detail) noexcept
{
    try {
        auto lines = std::make_shared<TextLines>();
        lines->add(std::string("验证时出错：") + detail);
        return lines;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

Tfrm_SIGNATURE::Tfrm_SIGNATURE(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_SIGNATURE"));
    setWindowTitle(QStringLiteral("签名验证"));
    setFont(tahomaFont(11));
    resize(760, 520);

    Label_Status = new QLabel(QStringLiteral("正在读取证书表并计算摘要…"), this);
    Label_Status->setTextFormat(Qt::PlainText);
    nameControl(Label_Status, QStringLiteral("Label_Status"));
    Label_Status->setAccessibleDescription(QStringLiteral("Label_Status: 验证状态"));

    ProgressBar1 = new QProgressBar(this);
    nameControl(ProgressBar1, QStringLiteral("ProgressBar1"), QStringLiteral("摘要计算进度"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    Memo1 = new ListingView(this);
    nameControl(Memo1, QStringLiteral("Memo1"), QStringLiteral("签名验证结果"));
    Memo1->setFont(cjkMonospaceFont(13, QStringLiteral("新宋体")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(Label_Status);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Memo1, 1);

    m_worker.setProgressBar(ProgressBar1);
    ProgressBar1->show();
    // Our choice: one thread per window, ended when the window closes.
    // Our choice: every line offers the same bytes, the PKCS#7 SignedData
    // of the first signature, as the file loaded now holds it.
    offerRowBytes(
        Memo1,
        [this](const QModelIndex& row) -> std::optional<RowStructure> {
            if (!row.isValid())
                return std::nullopt;
            const ByteView mem = m_mem.view();
            return signedDataBlob(mem, walkCertificateTable(mem, platformOf(mem)));
        },
        sayInNotes(Label_Status));
    connect(&m_worker, &Worker::failed, this,
            [this](const QString& what) { showResult(errorLines(what.toUtf8().constData())); });
}

void Tfrm_SIGNATURE::FormShow()
{
    // The bytes as they are now, kept alive by the layout whatever a later load does.
    auto layout = m_mem.layout();
    m_worker.start([this, layout](Worker::Task& task) {
        const SignatureReport report = checkSignatures(
            layout->mem(), [&](std::uint64_t done, std::uint64_t total) { return task.progress(done, total); });
        if (!task.running())
            return;
        auto lines = std::make_shared<const TextLines>(signatureLines(report));
        task.deliver([this, lines] { showResult(lines); });
    });
}

void Tfrm_SIGNATURE::showResult(std::shared_ptr<const TextLines> lines)
{
    m_finished = true;
    ProgressBar1->setValue(100);
    ProgressBar1->hide();
    Label_Status->setText(QStringLiteral("验证完成"));
    Memo1->setListing(std::move(lines));
}

void Tfrm_SIGNATURE::waitUntilFinished()
{
    m_worker.waitUntilFinished();
}

} // namespace vellumark
