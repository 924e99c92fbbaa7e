#pragma once
// The Authenticode check of the file loaded when the window opens: who signed
// it, whether its digest still matches, whether the signature holds and the
// chain is trusted. The file is hashed on a thread of its own, with progress
// shown, so that a large file freezes no window.

#include <memory>

#include "core/image/ByteView.h"
#include "widgets/FormWindow.h"
#include "widgets/Worker.h"

class QLabel;
class QProgressBar;

namespace vellumark {

class ListingView;
class TextLines;

class Tfrm_SIGNATURE : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_SIGNATURE(ImageBuffer& mem, MessageSink& sink);

    QLabel* Label_Status;
    QProgressBar* ProgressBar1;
    // One fact per line: copy and find work as in every listing.
    ListingView* Memo1;

    // The check has ended and its lines are shown.
    bool finished() const { return m_finished; }
    // Waits for the check and shows its lines; for callers that cannot run
    // an event loop until then.
    void waitUntilFinished();

protected:
    void FormShow() override;

private:
    void showResult(std::shared_ptr<const TextLines> lines);

    ImageBuffer& m_mem;
    bool m_finished = false;
    // Last, so that it stops first when the window goes.
    Worker m_worker;
};

} // namespace vellumark
