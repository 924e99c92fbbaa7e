/*
 * Paints a file's entropy curve over coloured region bands and turns a click back into a file
 * offset. setSeries() and setRegions() take over their data and ask for a repaint, and
 * paintEvent() then builds the whole picture from those members. Painting and hit testing share
 * plotRect() for the frame and m_fileSize for the scale; offsetAt() is the inverse of xOf(), so a
 * change to one needs the matching change in the other. The file size arrives only with the
 * series, so the bands have no scale until setSeries() has run.
 */
#include "views/facts/EntropyGraph.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <utility>

#include "widgets/RegionColours.h"
#include "widgets/UiCommon.h"

namespace vellumark {

namespace {
// Margins in pixels around the plot. The left one holds the bit labels and the turned axis title;
// the bottom one holds the ticks, the offset labels and the title below them.
constexpr int kLeft = 44;
constexpr int kRight = 12;
constexpr int kTop = 10;
constexpr int kBottom = 34;
// A byte has 256 values, so its entropy is at most log2(256) = 8 bits, the top of the y axis.
constexpr double kMaxBits = 8.0;
constexpr int kXTicks = 4;
} // namespace

QColor regionColour(const FileRegion& region)
{
    // The hex view's colours, so that a band reads as the bytes it stands for.
    switch (region.kind) {
    case FileRegion::Kind::Headers: return regionColour(RegionKind::NtHeaders);
    case FileRegion::Kind::Overlay: return regionColour(RegionKind::Overlay);
    case FileRegion::Kind::Section: break;
    }
    return regionColour(RegionKind::Section);
}

EntropyGraph::EntropyGraph(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(false);
    setCursor(Qt::PointingHandCursor);
    // Our choice: a click is a shortcut to the hex view; the figures
    // themselves are in the regions list and the description, so the graph
    // takes no keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void EntropyGraph::setSeries(EntropySeries series, std::uint64_t fileSize)
{
    m_series = std::move(series);
    m_fileSize = fileSize;
    // Reads both members just set, and objectName() too, so the name has to be given before the
    // series.
    describe();
    update();
}

void EntropyGraph::setRegions(std::vector<FileRegion> regions)
{
    m_regions = std::move(regions);
    update();
}

void EntropyGraph::describe()
{
    QString text = objectName() + QStringLiteral(": 滑动窗口熵曲线");
    if (!m_series.points.empty()) {
        // The first window of each, reading from the file's start.
        const auto low = std::min_element(m_series.points.begin(), m_series.points.end());
        const auto high = std::max_element(m_series.points.begin(), m_series.points.end());
        const auto window = [&](std::vector<double>::const_iterator at) {
            const auto i = static_cast<std::uint64_t>(at - m_series.points.begin());
            // The last window is moved back to end with the file. With a step of 100, a window of
            // 256 and 1000 bytes, point 8 starts at 744, not 800. paintEvent() places its points
            // by the same rule.
            const std::uint64_t start = std::min(i * m_series.step, m_fileSize - m_series.window);
            return QStringLiteral("偏移 %1 起 %2 字节，%3 位/字节")
                .arg(hexText(start, 8))
                .arg(m_series.window)
                .arg(*at, 0, 'f', 3);
        };
        text += QStringLiteral("，%1 个窗口。最高：%2。最低：%3。")
                    .arg(m_series.points.size())
                    .arg(window(high), window(low));
    } else {
        text += QStringLiteral("：没有数据");
    }
    setAccessibleDescription(text);
}

QRect EntropyGraph::plotRect() const
{
    // At least one pixel each way, however small the widget, so that offsetAt() can divide by the
    // width.
    return QRect(kLeft, kTop, std::max(1, width() - kLeft - kRight), std::max(1, height() - kTop - kBottom));
}

double EntropyGraph::xOf(std::uint64_t offset, const QRect& plot) const
{
    if (m_fileSize == 0)
        return plot.left();
    // Computed in double: offset 0x400 of 0x1000 bytes in a plot 600 wide lands 150 pixels from
    // the left edge.
    return plot.left() + static_cast<double>(plot.width()) * static_cast<double>(offset) / static_cast<double>(m_fileSize);
}

std::optional<std::uint64_t> EntropyGraph::offsetAt(int x) const
{
    const QRect plot = plotRect();
    if (m_fileSize == 0 || x < plot.left() || x > plot.right())
        return std::nullopt;
    const double share = static_cast<double>(x - plot.left()) / static_cast<double>(plot.width());
    // The cap keeps a rounded result on a real byte. In a plot 100 wide over 1000 bytes, the 50th
    // pixel from the left gives offset 500.
    return std::min(m_fileSize - 1, static_cast<std::uint64_t>(share * static_cast<double>(m_fileSize)));
}

void EntropyGraph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QRect plot = plotRect();

    // The bands go first, so that the grid, the threshold and the curve lie on top of them.
    for (const FileRegion& r : m_regions) {
        if (r.size == 0)
            continue;
        const double x0 = xOf(r.offset, plot);
        // Every region at least a pixel wide, so that small ones still show.
        const double x1 = std::max(x0 + 1.0, xOf(r.offset + r.size, plot));
        p.fillRect(QRectF(x0, plot.top(), x1 - x0, plot.height()), regionColour(r));
    }

    // Widget y grows downwards, so more bits means a smaller y: 4 bits lies half the plot's height
    // above the bottom.
    const auto yOf = [&](double bits) { return plot.bottom() - bits / kMaxBits * plot.height(); };
    const QColor ink = palette().color(QPalette::WindowText);
    p.setFont(font());
    const QFontMetrics fm(font());

    // The y axis in bits per byte, with a grid line every 2 bits.
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    for (int bits = 2; bits <= 8; bits += 2)
        p.drawLine(QPointF(plot.left(), yOf(bits)), QPointF(plot.right(), yOf(bits)));
    // The high-entropy hint's threshold.
    p.setPen(QPen(QColor(0xB0, 0x30, 0x30), 1, Qt::DashLine));
    p.drawLine(QPointF(plot.left(), yOf(kPackedAbove)), QPointF(plot.right(), yOf(kPackedAbove)));
    p.setPen(ink);
    for (int bits = 0; bits <= 8; bits += 2) {
        const QString label = QString::number(bits);
        p.drawText(QRectF(0, yOf(bits) - fm.height() / 2.0, kLeft - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   label);
    }
    // The title is drawn in turned coordinates centred on the plot's middle; restore() brings back
    // the upright ones for the x axis.
    p.save();
    p.translate(10, plot.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-plot.height() / 2.0, -10, plot.height(), 14), Qt::AlignCenter, QStringLiteral("位/字节"));
    p.restore();

    // The x axis in file offsets (hex, as every offset in the program).
    for (int i = 0; i <= kXTicks; ++i) {
        // The division drops a remainder, so the last tick takes the file size itself: 10 bytes
        // give 0, 2, 4, 6 and then 10, not 8.
        const std::uint64_t offset = m_fileSize / kXTicks * static_cast<std::uint64_t>(i);
        const double x = i == kXTicks ? plot.right() : xOf(offset, plot);
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
        const QString label = hexText(i == kXTicks ? m_fileSize : offset, 8);
        const int w = fm.horizontalAdvance(label);
        // Centred on its tick but held inside the widget; the last tick is so near the right edge
        // that half its label could be cut off.
        const double left = std::clamp(x - w / 2.0, 0.0, static_cast<double>(width() - w));
        p.drawText(QPointF(left, plot.bottom() + 4 + fm.ascent()), label);
    }
    p.drawText(QRectF(plot.left(), plot.bottom() + 4 + fm.height(), plot.width(), fm.height()), Qt::AlignCenter,
               QStringLiteral("文件偏移（字节）"));
    // An outline drawn with a pen covers one pixel more than the rectangle's size, hence one less
    // each way.
    p.drawRect(plot.adjusted(0, 0, -1, -1));

    if (m_series.points.empty() || m_fileSize == 0)
        return;
    // Each point at the middle of its window.
    QPainterPath curve;
    for (std::size_t i = 0; i < m_series.points.size(); ++i) {
        const std::uint64_t start = std::min(i * m_series.step, m_fileSize - m_series.window);
        const QPointF at(xOf(start + m_series.window / 2, plot), yOf(m_series.points[i]));
        if (i == 0)
            curve.moveTo(at);
        else
            curve.lineTo(at);
    }
    // Set only now, so that the straight grid lines and the frame stay sharp.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1F, 0x3F, 0x9F), 1.5));
    p.drawPath(curve);
}

void EntropyGraph::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (const auto offset = offsetAt(event->position().toPoint().x()))
        emit offsetClicked(*offset);
}

} // namespace vellumark
