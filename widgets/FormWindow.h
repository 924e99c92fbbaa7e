#pragma once
// Base of every window: fills itself once, on its first non-spontaneous show.

#include <QWidget>

#include "core/text/MessageSink.h"

namespace vellumark {

class FormWindow : public QWidget {
    Q_OBJECT
public:
    explicit FormWindow(MessageSink& sink, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    // Fills the window from the image buffer as it is now; runs once.
    virtual void FormShow() {}
    // Where the window appears on its first show: centred on the screen.
    virtual void placeOnScreen();
    // Runs a handler; an error it raises goes to the error report.
    template <class F>
    void guarded(F&& f) { reportErrors(m_sink, std::forward<F>(f)); }

    MessageSink& m_sink;

private:
    bool m_filled = false;
};

} // namespace vellumark
