#pragma once
// Zoom of one widget's font for high-resolution screens: Ctrl++ (or Ctrl+=),
// Ctrl+- and Ctrl+0, and Ctrl with the mouse wheel. The font the window set
// is 100 %. A list or table forwards its key and wheel events here first.

#include <QFont>

class QKeyEvent;
class QWheelEvent;
class QWidget;

namespace vellumark {

class FontZoom {
public:
    explicit FontZoom(QWidget* target) : m_target(target) {}

    // Zoom in steps of 10 % of the designed font, from 50 % to 300 %.
    // Our choice: the zoom belongs to this one widget and is not kept; every
    // window opens with its designed font.
    void zoomIn() { setStep(m_step + 1); }
    void zoomOut() { setStep(m_step - 1); }
    // Back to the font the window set.
    void reset() { setStep(0); }
    int step() const { return m_step; }
    void setStep(int step);

    // A zoom key zooms and is accepted: true. Other keys are left alone.
    bool handleKey(QKeyEvent* event);
    // Ctrl with the wheel zooms and is accepted: true. Without Ctrl the
    // wheel is left alone: false.
    bool handleWheel(QWheelEvent* event);

private:
    QWidget* m_target;
    int m_step = 0;
    // The font at 100 %, taken when the zoom leaves it.
    QFont m_designedFont;
    bool m_designedFontSet = false;
    // Wheel turns smaller than a notch, added up.
    int m_wheelDelta = 0;
};

} // namespace vellumark
