#pragma once

#include <QLineEdit>
#include <QLocale>
#include <QString>
#include <cstdint>

#include "widgets/FormWindow.h"
#include "core/image/ByteView.h"

namespace vellumark {

// A locale's time format without its time-zone part ("t" and what only
// frames it: blanks, brackets, a separating comma); quoted text is kept.
QString timeFormatWithoutZone(const QString& format);

// Shows a PE time stamp as a UTC calendar date and time of day. The opener
// sets dd and the caption between creating and showing it.
class Tfrm_TimedateStamp : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_TimedateStamp(MessageSink& sink);

    // Opens the dialog, modal, for a stamp shown as hex text in an edit. A
    // text that does not convert throws ReportedError and opens nothing.
    static void showFor(MessageSink& sink, const QString& stampText, const QString& caption);
    // The same for a directory's stamp, whose zero shows "没有时间标志" instead.
    static void showForDirectory(MessageSink& sink, const QString& stampText);

    // Seconds since 1970-01-01 00:00:00 UTC.
    std::uint32_t dd = 0;

    QLineEdit* Edit_Date = nullptr;
    QLineEdit* Edit_Time = nullptr;

protected:
    void FormShow() override;
};

} // namespace vellumark
