#include "widgets/FontZoom.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <optional>

namespace vellumark {

namespace {

// Our choice: 10 % of the designed size a step, from 50 % to 300 %.
constexpr int kMinZoomStep = -5;
constexpr int kMaxZoomStep = 20;
constexpr double kZoomPerStep = 0.1;
// One notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;

// +1, -1 or 0 (back to 100 %) for a zoom key; nothing for any other key.
// Shift and the keypad are allowed: "+" is Shift+= on many layouts.
std::optional<int> zoomKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods != Qt::ControlModifier)
        return std::nullopt;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return 1;
    case Qt::Key_Minus:
        return -1;
    case Qt::Key_0:
        return 0;
    default:
        return std::nullopt;
    }
}

} // namespace

bool FontZoom::handleKey(QKeyEvent* event)
{
    const std::optional<int> zoom = zoomKey(event);
    if (!zoom)
        return false;
    setStep(*zoom == 0 ? 0 : m_step + *zoom);
    event->accept();
    return true;
}

bool FontZoom::handleWheel(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        m_wheelDelta = 0;
        return false;
    }
    // Touchpads send small deltas: a step per notch's worth.
    m_wheelDelta += event->angleDelta().y();
    const int steps = m_wheelDelta / kWheelNotch;
    m_wheelDelta -= steps * kWheelNotch;
    if (steps != 0)
        setStep(m_step + steps);
    event->accept();
    return true;
}

void FontZoom::setStep(int step)
{
    step = std::clamp(step, kMinZoomStep, kMaxZoomStep);
    if (step == m_step)
        return;
    if (m_step == 0) {
        m_designedFont = m_target->font();
        m_designedFontSet = m_target->testAttribute(Qt::WA_SetFont);
    }
    m_step = step;
    if (step == 0) {
        // A font the widget inherited is inherited again.
        m_target->setFont(m_designedFontSet ? m_designedFont : QFont());
        return;
    }
    QFont zoomed = m_designedFont;
    const double factor = 1.0 + kZoomPerStep * step;
    if (m_designedFont.pixelSize() > 0)
        zoomed.setPixelSize(std::max(1, static_cast<int>(std::lround(m_designedFont.pixelSize() * factor))));
    else
        zoomed.setPointSizeF(std::max(1.0, m_designedFont.pointSizeF() * factor));
    m_target->setFont(zoomed);
}

} // namespace vellumark
