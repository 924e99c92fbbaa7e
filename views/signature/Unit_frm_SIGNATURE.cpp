#include "views/signature/Unit_frm_SIGNATURE.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <atomic>
#include <exception>
#include <string>
#include <utility>

#include "core/text/Listing.h"
#include "signature/SignatureCheck.h"
#include "widgets/ListingView.h"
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

// What the worker shares with the window: the bytes it hashes, kept alive by
// their owner whatever a later load does, and the flag that stops it.
struct Tfrm_SIGNATURE::Job {
    std::shared_ptr<const std::uint8_t[]> owner;
    ByteView mem;
    std::atomic<bool> stop{false};
};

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
}

Tfrm_SIGNATURE::~Tfrm_SIGNATURE()
{
    // The worker stops at its next block of bytes; what it posts after this
    // is dropped with the window.
    if (m_job)
        m_job->stop = true;
    if (m_worker.joinable())
        m_worker.join();
}

void Tfrm_SIGNATURE::FormShow()
{
    auto job = std::make_shared<Job>();
    job->owner = m_mem.share();
    job->mem = m_mem.view();
    m_job = job;
    // Our choice: one thread per window, ended when the window closes: the
    // other windows start none, but this one hashes files of hundreds of MiB.
    m_worker = std::thread([this, job] {
        // Nothing may escape the thread: an exception there ends the program.
        std::shared_ptr<const TextLines> lines;
        try {
            int shown = -1;
            const SignatureReport report = checkSignatures(job->mem, [&](std::uint64_t done, std::uint64_t total) {
                if (job->stop)
                    return false;
                if (total == 0)
                    return true;
                const int percent = static_cast<int>(done * 100 / total);
                if (percent != shown) {
                    shown = percent;
                    QMetaObject::invokeMethod(this, [this, percent] { showProgress(percent); }, Qt::QueuedConnection);
                }
                return true;
            });
            if (job->stop)
                return;
            lines = std::make_shared<const TextLines>(signatureLines(report));
        } catch (const std::exception& e) {
            lines = errorLines(e.what());
        } catch (...) {
            lines = errorLines("未知错误");
        }
        if (job->stop)
            return;
        QMetaObject::invokeMethod(this, [this, lines] { showResult(lines); }, Qt::QueuedConnection);
    });
}

void Tfrm_SIGNATURE::showProgress(int percent)
{
    if (!m_finished)
        ProgressBar1->setValue(percent);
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
    if (m_worker.joinable())
        m_worker.join();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

} // namespace vellumark
