#pragma once

#include <QLineEdit>
#include <QLocale>
#include <QString>
#include <cstdint>

#include "widgets/FormWindow.h"
#include "core/ByteView.h"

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

    // Seconds since 1970-01-01 00:00:00 UTC.
    std::uint32_t dd = 0;

    QLineEdit* Edit_Date = nullptr;
    QLineEdit* Edit_Time = nullptr;

protected:
    void FormShow() override;
};

} // namespace vellumark
