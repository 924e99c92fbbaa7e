#include "views/headers/Unit_frm_TimedateStamp.h"

#include <QDate>
#include <QTime>

#include "widgets/UiCommon.h"
#include "core/text/HexFormat.h"
#include "core/text/Messages.h"
#include "core/image/Unit_main.h"

namespace vellumark {

namespace {
bool isBlank(QChar c)
{
    return c.isSpace();
}

void dropTrailingBlanks(QString& s)
{
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
}
} // namespace

QString timeFormatWithoutZone(const QString& format)
{
    QString out;
    bool quoted = false;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c == u'\'') {
            // A doubled quote toggles twice, which keeps it literal as well.
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (quoted || c != u't') {
            out += c;
            ++i;
            continue;
        }
        while (i < format.size() && format[i] == u't')
            ++i;
        const bool blankBefore = !out.isEmpty() && isBlank(out.back());
        dropTrailingBlanks(out);
        // "[t]" and "(t)" go with their brackets.
        qsizetype next = i;
        while (next < format.size() && isBlank(format[next]))
            ++next;
        if (!out.isEmpty() && next < format.size()
            && ((out.back() == u'[' && format[next] == u']') || (out.back() == u'(' && format[next] == u')'))) {
            out.chop(1);
            i = next + 1;
            dropTrailingBlanks(out);
        }
        if (!out.isEmpty() && out.back() == u',') {
            out.chop(1);
            dropTrailingBlanks(out);
        }
        const qsizetype afterZone = i;
        while (i < format.size() && isBlank(format[i]))
            ++i;
        // A zone between two parts leaves one blank between them.
        if (!out.isEmpty() && i < format.size() && (blankBefore || i > afterZone))
            out += u' ';
    }
    return out;
}

Tfrm_TimedateStamp::Tfrm_TimedateStamp(MessageSink& sink) : FormWindow(sink)
{
    setObjectName(QStringLiteral("frm_TimedateStamp"));
    setFont(tahomaFont(11));
    // No caption of its own: the opener sets it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(283, 140);
    // The one modal window: it blocks every other window until closed, without
    // a nested event loop.
    setWindowModality(Qt::ApplicationModal);

    Edit_Date = readOnlyEdit(this, QStringLiteral("Edit_Date"));
    Edit_Date->setAccessibleName(QStringLiteral("日期（UTC）"));
    Edit_Date->setFont(tahomaFont(16));
    Edit_Date->setText(QStringLiteral("xxxx/xx/xx"));
    Edit_Date->setGeometry(40, 24, 203, 32);

    Edit_Time = readOnlyEdit(this, QStringLiteral("Edit_Time"));
    Edit_Time->setAccessibleName(QStringLiteral("时间（UTC）"));
    Edit_Time->setFont(tahomaFont(16));
    Edit_Time->setText(QStringLiteral("HH:MM:SS"));
    Edit_Time->setGeometry(40, 80, 203, 32);
}

void Tfrm_TimedateStamp::showFor(MessageSink& sink, const QString& stampText, const QString& caption)
{
    const std::uint32_t value = hexToUInt32(toCore(stampText));
    auto* d = new Tfrm_TimedateStamp(sink);
    d->dd = value;
    d->setWindowTitle(caption);
    // Modal without a nested event loop: the opener's handler returns at once.
    d->show();
}

void Tfrm_TimedateStamp::showForDirectory(MessageSink& sink, const QString& stampText)
{
    if (stampText == QStringLiteral("00000000")) {
        sink.message(msg::kNoTimeStamp);
        return;
    }
    showFor(sink, stampText, QStringLiteral("文件生成时间"));
}

void Tfrm_TimedateStamp::FormShow()
{
    // Widened without sign extension: stamps from 0x80000000 on lie after 2038.
    const DateTimeParts parts = splitDateTime(GetTimeDateStamp(static_cast<std::int64_t>(dd)));
    // The stamp is UTC, so no time zone enters the conversion or the text.
    const QDate date(parts.year, parts.month, parts.day);
    const QTime time(parts.hour, parts.minute, parts.second);
    const QLocale locale;
    Edit_Date->setText(locale.toString(date, QLocale::ShortFormat));
    Edit_Time->setText(locale.toString(time, timeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat))));
}

} // namespace vellumark
