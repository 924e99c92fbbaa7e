#pragma once
// The zoom every listing shares: Ctrl++ (or Ctrl+=), Ctrl+- and Ctrl+0, and
// Ctrl with the mouse wheel, in steps of 10 % of the font the window set,
// from 50 % to 300 %. Our choice: the zoom belongs to one widget and is not
// kept; every window opens with its designed font.

#include <QFont>

class QKeyEvent;
class QWheelEvent;
class QWidget;

namespace vellumark {

class FontZoom {
public:
    explicit FontZoom(QWidget* widget) : m_widget(widget) {}

    // True when the key or wheel event zoomed (it is then accepted).
    bool key(QKeyEvent* event);
    bool wheel(QWheelEvent* event);

    void zoomIn() { setStep(m_step + 1); }
    void zoomOut() { setStep(m_step - 1); }
    // Back to the font the window set.
    void reset() { setStep(0); }
    int step() const { return m_step; }
    void setStep(int step);

private:
    QWidget* m_widget;
    int m_step = 0;
    int m_wheelDelta = 0;
    // The font at 100 %, taken when the zoom leaves it.
    QFont m_designedFont;
    bool m_designedFontSet = false;
};

} // namespace vellumark
