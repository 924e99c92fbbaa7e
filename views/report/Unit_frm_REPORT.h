#pragma once
// The report of the file loaded when the window opens, written to the file
// the user chose (JSON, or text for a ".txt" name) on a thread of its own,
// with progress shown; the window then says where it went or why it could not.

#include <QString>

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"
#include "widgets/Worker.h"

class QLabel;
class QProgressBar;

namespace vellumark {

class Tfrm_REPORT : public FormWindow {
    Q_OBJECT
public:
    // `target` is the file to write; the caller has checked that it is not
    // the file the bytes came from.
    Tfrm_REPORT(ImageBuffer& mem, MessageSink& sink, QString target);

    QLabel* Label_Target;
    QLabel* Label_Status;
    QProgressBar* ProgressBar1;

    bool finished() const { return m_finished; }
    // Waits for the report and shows how it ended; for callers that cannot
    // run an event loop until then.
    void waitUntilFinished();

protected:
    void FormShow() override;

private:
    void showResult(const QString& text);

    ImageBuffer& m_mem;
    QString m_target;
    bool m_finished = false;
    // Last, so that it stops first when the window goes.
    Worker m_worker;
};

} // namespace vellumark
