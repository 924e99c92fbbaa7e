/*
 * Writes a report on the loaded bytes to the target file from a worker, so the window stays
 * responsive. FormShow copies what the task needs and starts it; the task builds the whole text in
 * memory, writes it and delivers a result. Success, a failed write and a worker error all end in
 * showResult, while a stopped task returns without a result.
 */
#include "views/report/Unit_frm_REPORT.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <string>

#include "report/FileReport.h"
#include "report/ReportOut.h"
#include "widgets/UiCommon.h"

namespace vellumark {

Tfrm_REPORT::Tfrm_REPORT(ImageBuffer& mem, MessageSink& sink, QString target)
    : FormWindow(sink), m_mem(mem), m_target(std::move(target))
{
    setObjectName(QStringLiteral("frm_REPORT"));
    setWindowTitle(QStringLiteral("导出报告"));
    setFont(tahomaFont(11));
    resize(560, 120);

    Label_Target = valueLabel(this, QStringLiteral("Label_Target"), QStringLiteral("报告文件"));
    Label_Target->setText(m_target);

    Label_Status = new QLabel(QStringLiteral("正在生成报告…"), this);
    Label_Status->setTextFormat(Qt::PlainText);
    nameControl(Label_Status, QStringLiteral("Label_Status"));
    Label_Status->setAccessibleDescription(QStringLiteral("Label_Status: 导出状态"));

    // Both can be reached and copied from the keyboard: the window has no other control.
    for (QLabel* l : {Label_Target, Label_Status}) {
        l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        l->setFocusPolicy(Qt::StrongFocus);
    }

    ProgressBar1 = new QProgressBar(this);
    nameControl(ProgressBar1, QStringLiteral("ProgressBar1"), QStringLiteral("导出进度"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(Label_Target);
    layout->addWidget(Label_Status);
    layout->addWidget(ProgressBar1);
    layout->addStretch(1);

    m_worker.setProgressBar(ProgressBar1);
    connect(&m_worker, &Worker::failed, this,
            [this](const QString& what) { showResult(QStringLiteral("导出时出错：") + what); });
}

void Tfrm_REPORT::FormShow()
{
    // The bytes as they are now, shared: a later load does not change the report.
    ImageBuffer bytes = m_mem;
    // The path, format and target are passed as copies too, so the task does not read m_mem or the
    // window's fields.
    const std::string path = m_mem.sourcePath();
    // Our choice: a ".txt" name gets the text report, any other JSON.
    const ReportFormat format =
        QFileInfo(m_target).suffix().compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0 ? ReportFormat::Text
                                                                                                : ReportFormat::Json;
    const QString target = m_target;
    m_worker.start([this, bytes, path, format, target](Worker::Task& task) {
        // The bar has two steps, building the text and writing it.
        task.progress(0, 2);
        const auto out = makeReportOut(format);
        // Closing the window stops the report within one digest step.
        ReportOptions options;
        options.keepGoing = [&task] { return task.running(); };
        writeFileReport(*out, bytes, path, options);
        // The target is opened only after this test and the next, so a report stopped while it is
        // being built leaves an existing file untouched.
        if (!task.running())
            return;
        // A reference to the text inside out: the newline is added in place and is part of the
        // byte count shown at the end.
        std::string& text = out->text();
        if (format != ReportFormat::Text)
            text.push_back('\n');
        if (!task.progress(1, 2))
            return;
        QFile file(target);
        // Success needs the open, a complete write and the flush. QFile buffers data, so a full
        // disk may show up only at the flush. The chain ends at the first failure, whose reason
        // errorString then gives.
        const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                             file.write(text.data(), static_cast<qint64>(text.size())) ==
                                 static_cast<qint64>(text.size()) &&
                             file.flush();
        task.progress(2, 2);
        const QString result = written ? QStringLiteral("已写入 %1 字节").arg(static_cast<qulonglong>(text.size()))
                                       : QStringLiteral("写入失败：") + file.errorString();
        task.deliver([this, result] { showResult(result); });
    });
}

// Marks the report as ended, not as successful: finished() is also true after a failed write or a
// worker error, and only the label tells them apart.
void Tfrm_REPORT::showResult(const QString& text)
{
    m_finished = true;
    ProgressBar1->setValue(100);
    ProgressBar1->hide();
    Label_Status->setText(text);
}

void Tfrm_REPORT::waitUntilFinished()
{
    m_worker.waitUntilFinished();
}

} // namespace vellumark
