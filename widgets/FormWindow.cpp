#include "widgets/FormWindow.h"

#include <QShowEvent>

#include "widgets/UiCommon.h"

namespace vellumark {

FormWindow::FormWindow(MessageSink& sink, QWidget* parent) : QWidget(parent), m_sink(sink)
{
    // Windows have no owner and end when closed.
    setAttribute(Qt::WA_DeleteOnClose);
}

void FormWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Restoring a minimised window sends spontaneous shows: views never refresh.
    if (event->spontaneous() || m_filled)
        return;
    m_filled = true;
    placeOnScreen();
    guarded([this] { FormShow(); });
}

void FormWindow::placeOnScreen()
{
    centerOnScreen(this);
}

} // namespace vellumark
