/*
 * Draws a byte buffer as rows of offset, hex and ASCII, and lets the user move a cursor and a
 * selection through it. The vertical scroll value is the index of the top row, and painting, hit
 * testing and the accessible text start from it. One set of column formulas places the characters,
 * the fills and the mouse hits, so a change of layout belongs there. Keys and mouse end in
 * setCursor or select, which clamp to the buffer, scroll, repaint and emit the signals. Anything
 * that changes the buffer, the offset width, the font or the viewport size must also recompute the
 * scroll ranges.
 */
#include "widgets/HexView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <climits>

#include "core/text/HexFormat.h"

namespace vellumark {

namespace {

constexpr int kMargin = 4;
constexpr char kHexDigits[] = "0123456789ABCDEF";

char printable(std::uint8_t b)
{
    return b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
}

// What assistive technology reads: the rows on the screen as text, and the
// cursor's place in it, so that a screen reader reads the line under the cursor.
class HexViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit HexViewAccessible(HexView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    // The text interface is reached only through this cast. Without it assistive technology would
    // see a plain widget with no text or cursor.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return view()->visibleText();
        return QAccessibleWidget::text(t);
    }

    // The accessible side is read-only: it reports no selection, even when bytes are selected in
    // the view, and the setters do nothing.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    // The position is an index into visibleText(), so it adds up the rows above the cursor's row,
    // plus one for the line break after each. With 8 offset digits a full row has 76 characters,
    // so a cursor three rows below the top gives 3 * 77 = 231, the start of its line. A cursor
    // scrolled off the screen gives 0.
    int cursorPosition() const override
    {
        const HexView* v = view();
        const std::uint64_t row = v->cursor() / HexView::kBytesPerRow;
        if (row < v->firstRow() || row >= v->firstRow() + static_cast<std::uint64_t>(v->rowsOnScreen()))
            return 0;
        int pos = 0;
        for (std::uint64_t r = v->firstRow(); r < row; ++r)
            pos += static_cast<int>(v->rowText(r).size()) + 1;
        return pos;
    }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return view()->visibleText().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(view()->visibleText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override
    {
        *start = *end = 0;
        return {};
    }

private:
    HexView* view() const { return static_cast<HexView*>(widget()); }
};

// Qt offers a factory the class name as the meta-object spells it, namespace included, so renaming
// the class or its namespace means changing this string. Null leaves the object to other
// factories.
QAccessibleInterface* hexViewAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("vellumark::HexView") && object && object->isWidgetType())
        return new HexViewAccessible(static_cast<HexView*>(object));
    return nullptr;
}

} // namespace

HexView::HexView(QWidget* parent) : QAbstractScrollArea(parent)
{
    // A function-local static runs its initialiser once, so the factory is installed with the
    // first view and not again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(hexViewAccessible);
        return true;
    }();
    (void)factoryInstalled;
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    horizontalScrollBar()->setSingleStep(8);
    updateScrollRange();
}

// The view does not copy the bytes, so the owner is stored beside them and must cover the whole
// range. The cursor is reset directly, without cursorMoved or selectionChanged. The shading and
// marking functions stay in place and will be asked about offsets in the new buffer.
void HexView::setBytes(std::shared_ptr<const std::uint8_t[]> owner, ByteView bytes)
{
    m_owner = std::move(owner);
    m_bytes = bytes;
    m_cursor = m_anchor = 0;
    m_selecting = false;
    updateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

// The function is called while painting, at least once for every drawn row that holds bytes, so it
// should be quick. It gets offsets relative to the buffer, without the offset base, and may be
// asked about the middle of a run.
void HexView::setShading(std::function<Shade(std::uint64_t)> shading)
{
    m_shading = std::move(shading);
    viewport()->update();
}

void HexView::setOffsetBase(std::uint64_t base)
{
    m_offsetBase = base;
    // A larger base can need more offset digits, which widens the row and with it the horizontal
    // range.
    updateScrollRange();
    viewport()->update();
}

void HexView::setMarking(std::function<Shade(std::uint64_t)> marking)
{
    m_marking = std::move(marking);
    viewport()->update();
}

std::uint64_t HexView::selectionStart() const
{
    return m_selecting ? std::min(m_anchor, m_cursor) : m_cursor;
}

std::uint64_t HexView::selectionLength() const
{
    if (!m_selecting || m_bytes.size() == 0)
        return 0;
    // Both ends are included: an anchor at 5 and a cursor at 9 give 5 bytes, in either direction.
    // The test for an empty buffer above is needed because extending there still sets m_selecting,
    // and this would then count one byte.
    return std::max(m_anchor, m_cursor) - std::min(m_anchor, m_cursor) + 1;
}

std::vector<std::uint8_t> HexView::selectedBytes() const
{
    return m_bytes.bytes(selectionStart(), selectionLength());
}

// An offset past the end goes to the last byte, or to 0 in an empty buffer. The first extending
// move fixes the anchor at the old cursor, so this must happen before m_cursor changes; later
// extending moves keep that anchor. A plain move drops the selection.
void HexView::setCursor(std::uint64_t offset, bool extend)
{
    const std::uint64_t last = m_bytes.size() == 0 ? 0 : m_bytes.size() - 1;
    offset = std::min(offset, last);
    if (extend) {
        if (!m_selecting) {
            m_anchor = m_cursor;
            m_selecting = true;
        }
    } else {
        m_selecting = false;
        m_anchor = offset;
    }
    m_cursor = offset;
    ensureVisible(m_cursor);
    viewport()->update();
    emit cursorMoved(m_cursor);
    emit selectionChanged();
    // This runs after the scroll, because the accessible position is counted from the first row on
    // the screen.
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent event(this, 0);
        if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(this))
            if (QAccessibleTextInterface* text = iface->textInterface())
                event.setCursorPosition(text->cursorPosition());
        QAccessible::updateAccessibility(&event);
    }
}

void HexView::select(std::uint64_t offset, std::uint64_t length)
{
    if (m_bytes.size() == 0)
        return;
    offset = std::min(offset, m_bytes.size() - 1);
    // The length is cut against the room left, not by comparing offset + length, which could
    // overflow. In a buffer of 100 bytes, offset 90 with length 50 becomes 10, and the anchor
    // lands on byte 99.
    length = std::min(length, m_bytes.size() - offset);
    m_cursor = offset;
    m_anchor = length ? offset + length - 1 : offset;
    m_selecting = length > 0;
    // The start in view, a few rows below the top, with the rows before it for context.
    const std::uint64_t row = offset / kBytesPerRow;
    // Offset 0x100 is row 16, so row 14 goes to the top. Unlike setCursor, this scrolls even when
    // the row is already in view.
    scrollToRow(row > 2 ? row - 2 : 0);
    viewport()->update();
    emit cursorMoved(m_cursor);
    emit selectionChanged();
}

std::uint64_t HexView::rowCount() const
{
    // Rounds up, so 17 bytes take 2 rows and an empty buffer takes none.
    return (m_bytes.size() + kBytesPerRow - 1) / kBytesPerRow;
}

std::uint64_t HexView::firstRow() const
{
    return static_cast<std::uint64_t>(std::max(0, verticalScrollBar()->value()));
}

int HexView::rowsOnScreen() const
{
    // Counts only rows that fit whole, and at least 1, so a page step never becomes zero in a tiny
    // viewport.
    return std::max(1, viewport()->height() / std::max(1, rowHeight()));
}

qreal HexView::charWidth() const
{
    // The lower bound keeps the division in offsetAt valid for a font that reports no width.
    return std::max<qreal>(1.0, QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0')));
}

int HexView::rowHeight() const
{
    return fontMetrics().height();
}

int HexView::offsetDigits() const
{
    // 8 digits, more only for a buffer past 4 GiB.
    return static_cast<int>(formatHex(m_offsetBase + (m_bytes.size() > 0 ? m_bytes.size() - 1 : 0), 8).size());
}

int HexView::hexColumn(int i) const
{
    // With 8 offset digits, byte 0 starts at column 10, byte 7 at 31 and byte 8 at 35: the extra
    // blank makes the gap in the middle.
    return offsetDigits() + 2 + 3 * i + (i >= 8 ? 1 : 0);
}

int HexView::textColumn(int i) const
{
    // Two blanks after the last byte's digits.
    return offsetDigits() + 2 + 3 * kBytesPerRow + 2 + i;
}

// Builds a full-width line of blanks and writes characters into their columns, so the gaps need no
// code of their own. With 8 offset digits the line has 76 columns; a last row of 3 bytes is cut to
// 63, just after its third character.
std::string HexView::rowChars(std::uint64_t row) const
{
    const std::uint64_t start = row * kBytesPerRow;
    if (start >= m_bytes.size())
        return {};
    const auto span = m_bytes.span(start, std::min<std::uint64_t>(kBytesPerRow, m_bytes.size() - start));
    const int width = textColumn(kBytesPerRow);
    std::string line(static_cast<std::size_t>(width), ' ');
    const std::string offset = formatHex(m_offsetBase + start, offsetDigits());
    line.replace(0, offset.size(), offset);
    for (std::size_t i = 0; span && i < span->size(); ++i) {
        const std::uint8_t b = (*span)[i];
        const auto col = static_cast<std::size_t>(hexColumn(static_cast<int>(i)));
        line[col] = kHexDigits[b >> 4];
        line[col + 1] = kHexDigits[b & 0xF];
        line[static_cast<std::size_t>(textColumn(static_cast<int>(i)))] = printable(b);
    }
    // A last row shorter than 16 bytes ends after its last character.
    if (span && span->size() < kBytesPerRow)
        line.resize(static_cast<std::size_t>(textColumn(static_cast<int>(span->size()))));
    return line;
}

QString HexView::rowText(std::uint64_t row) const
{
    const std::string line = rowChars(row);
    return QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
}

// Fills the table for 0x20 to 0x7E and decides how paintEvent draws. An invalid font yields an
// empty list, whose size differs from the 95 characters asked for, so m_glyphRun becomes false and
// the rows are drawn as text.
void HexView::updateGlyphs()
{
    m_glyphsStale = false;
    m_rawFont = QRawFont::fromFont(font());
    QString ascii;
    for (char c = 0x20; c < 0x7F; ++c)
        ascii += QLatin1Char(c);
    const QList<quint32> glyphs = m_rawFont.isValid() ? m_rawFont.glyphIndexesForString(ascii) : QList<quint32>();
    m_glyphRun = glyphs.size() == ascii.size();
    for (qsizetype i = 0; m_glyphRun && i < glyphs.size(); ++i) {
        // Glyph 0 is the font's "missing" box; the blank may legitimately have none.
        m_glyphRun = glyphs[i] != 0 || i == 0;
        m_glyphs[static_cast<std::size_t>(0x20 + i)] = glyphs[i];
    }
}

QString HexView::visibleText() const
{
    QString out;
    const std::uint64_t first = firstRow();
    const std::uint64_t end = std::min(rowCount(), first + static_cast<std::uint64_t>(rowsOnScreen()));
    for (std::uint64_t r = first; r < end; ++r) {
        if (r != first)
            out += QLatin1Char('\n');
        out += rowText(r);
    }
    return out;
}

// Turns the point into a character column and looks for a byte that owns it. With 8 offset digits,
// columns 13 and 14 and the text column 61 belong to byte 1, while the blank at 12 belongs to
// none. A point above the viewport counts as the first row; one below it gives a row further down.
std::optional<std::uint64_t> HexView::offsetAt(const QPoint& point) const
{
    const qreal cw = charWidth();
    const int col = static_cast<int>((point.x() - kMargin + horizontalScrollBar()->value()) / cw);
    const std::uint64_t row = firstRow() + static_cast<std::uint64_t>(std::max(0, point.y()) / std::max(1, rowHeight()));
    int byte = -1;
    for (int i = 0; i < kBytesPerRow; ++i) {
        if ((col >= hexColumn(i) && col <= hexColumn(i) + 1) || col == textColumn(i)) {
            byte = i;
            break;
        }
    }
    if (byte < 0)
        return std::nullopt;
    const std::uint64_t offset = row * kBytesPerRow + static_cast<std::uint64_t>(byte);
    if (offset >= m_bytes.size())
        return std::nullopt;
    return offset;
}

void HexView::updateScrollRange()
{
    const std::uint64_t rows = rowCount();
    const auto onScreen = static_cast<std::uint64_t>(rowsOnScreen());
    // Our choice: a scroll bar counts rows in an int; a buffer of more than
    // 32 GiB scrolls through its first 2^31 rows.
    const std::uint64_t max = rows > onScreen ? std::min<std::uint64_t>(rows - onScreen, INT_MAX) : 0;
    // The maximum is the top row that still fills the screen: 100 rows with 30 fitting give 70.
    verticalScrollBar()->setRange(0, static_cast<int>(max));
    verticalScrollBar()->setPageStep(static_cast<int>(onScreen));
    const int width = static_cast<int>((textColumn(kBytesPerRow) + 1) * charWidth()) + 2 * kMargin;
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void HexView::scrollToRow(std::uint64_t row)
{
    verticalScrollBar()->setValue(static_cast<int>(std::min<std::uint64_t>(row, INT_MAX)));
}

// Scrolls as little as possible. With first row 10 and 20 rows fitting, row 30 makes row 11 the
// top, and a row already in view moves nothing.
void HexView::ensureVisible(std::uint64_t offset)
{
    const std::uint64_t row = offset / kBytesPerRow;
    const std::uint64_t first = firstRow();
    const auto onScreen = static_cast<std::uint64_t>(rowsOnScreen());
    if (row < first)
        scrollToRow(row);
    else if (row >= first + onScreen)
        scrollToRow(row - onScreen + 1);
}

void HexView::scrollContentsBy(int, int)
{
    // Rows are placed from the scroll values at paint time, so a scroll only needs a repaint.
    viewport()->update();
}

void HexView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void HexView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The glyph indexes belong to the old font and would draw wrong characters in a new one.
        // They are looked up again at the next paint. The scroll ranges depend on the font's
        // metrics too.
        m_glyphsStale = true;
        updateScrollRange();
        viewport()->update();
    }
}

// Fills go down in order: background, shading, marking, then the selection, so later ones cover
// earlier ones. Characters are gathered over all rows and drawn in one call at the end, on top of
// the fills and the cursor boxes.
void HexView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.setFont(font());
    const QPalette& pal = palette();
    p.fillRect(viewport()->rect(), pal.base());
    const qreal cw = charWidth();
    const int rh = rowHeight();
    const qreal x0 = kMargin - horizontalScrollBar()->value();
    const int ascent = fontMetrics().ascent();
    const std::uint64_t first = firstRow();
    // One row more than fits whole, for the row cut off by the lower edge.
    const std::uint64_t end = std::min(rowCount(), first + static_cast<std::uint64_t>(rowsOnScreen()) + 1);
    const std::uint64_t selStart = selectionStart();
    const std::uint64_t selEnd = selStart + selectionLength();
    QColor highlight = pal.highlight().color();
    // Translucent, so shading and marking still show through the selection.
    highlight.setAlpha(140);
    if (m_glyphsStale)
        updateGlyphs();
    QList<quint32> glyphs;
    QList<QPointF> positions;

    // The cells of byte i of a row: its two hex digits and its character.
    auto cells = [&](int y, int i, int n) {
        const qreal hx = x0 + hexColumn(i) * cw;
        // Reaches from the first digit of byte i to the last digit of byte i + n - 1, blanks
        // between included. For bytes 6 to 9 that is 38 + 2 - 28 = 12 columns, the middle gap
        // among them.
        const qreal hw = (hexColumn(i + n - 1) + 2 - hexColumn(i)) * cw;
        return std::pair<QRectF, QRectF>{QRectF(hx, y, hw, rh), QRectF(x0 + textColumn(i) * cw, y, n * cw, rh)};
    };
    auto fillRuns = [&](const std::function<Shade(std::uint64_t)>& runs, int y, std::uint64_t rowStart,
                        std::uint64_t rowEnd) {
        for (std::uint64_t o = rowStart; o < rowEnd;) {
            const Shade s = runs(o);
            // A run is cut at the end of the row and asked for again in the next one: a run from
            // 12 to 20 fills bytes 12 to 15, then 16 to 19. The lower bound of o + 1 keeps the
            // loop moving if the function returns an end that is not past o.
            const std::uint64_t stop = std::clamp(s.end, o + 1, rowEnd);
            if (s.colour.isValid()) {
                const auto [hex, text] = cells(y, static_cast<int>(o - rowStart), static_cast<int>(stop - o));
                p.fillRect(hex, s.colour);
                p.fillRect(text, s.colour);
            }
            o = stop;
        }
    };

    for (std::uint64_t r = first; r < end; ++r) {
        const int y = static_cast<int>(r - first) * rh;
        const std::uint64_t rowStart = r * kBytesPerRow;
        const std::uint64_t rowEnd = std::min(m_bytes.size(), rowStart + kBytesPerRow);
        if (m_shading)
            fillRuns(m_shading, y, rowStart, rowEnd);
        if (m_marking)
            fillRuns(m_marking, y, rowStart, rowEnd);
        const std::uint64_t a = std::max(rowStart, selStart);
        const std::uint64_t b = std::min(rowEnd, selEnd);
        // Without a selection selEnd equals selStart, so this holds for no row.
        if (a < b) {
            const auto [hex, text] = cells(y, static_cast<int>(a - rowStart), static_cast<int>(b - a));
            p.fillRect(hex, highlight);
            p.fillRect(text, highlight);
        }
        const std::string line = rowChars(r);
        if (m_glyphRun) {
            for (std::size_t i = 0; i < line.size(); ++i)
                if (line[i] != ' ') {
                    // The mask keeps the index inside the table of 128 entries.
                    glyphs.append(m_glyphs[static_cast<unsigned char>(line[i]) & 0x7F]);
                    // The x position leaves out x0, which is added once as the origin in
                    // drawGlyphRun; y is already the baseline in the viewport.
                    positions.append(QPointF(static_cast<qreal>(i) * cw, y + ascent));
                }
        } else {
            p.setPen(pal.text().color());
            p.drawText(QPointF(x0, y + ascent), QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
        }
        if (m_cursor >= rowStart && m_cursor < rowEnd) {
            const auto [hex, text] = cells(y, static_cast<int>(m_cursor - rowStart), 1);
            // The box stays visible without focus, in a quieter colour.
            p.setPen(QPen(hasFocus() ? pal.highlight().color() : pal.mid().color(), 1));
            p.drawRect(hex.adjusted(0, 0, -1, -1));
            p.drawRect(text.adjusted(0, 0, -1, -1));
        }
    }
    if (!glyphs.isEmpty()) {
        QGlyphRun run;
        run.setRawFont(m_rawFont);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        p.setPen(pal.text().color());
        p.drawGlyphRun(QPointF(x0, 0), run);
    }
}

void HexView::keyPressEvent(QKeyEvent* event)
{
    if (m_zoom.key(event))
        return;
    if (event == QKeySequence::Copy) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            QString text;
            // Copies the digits only, without offsets or the text column: bytes 0x4D and 0x5A
            // become "4D 5A".
            for (const std::uint8_t b : selectedBytes()) {
                if (!text.isEmpty())
                    text += QLatin1Char(' ');
                text += QLatin1Char(kHexDigits[b >> 4]);
                text += QLatin1Char(kHexDigits[b & 0xF]);
            }
            clipboard->setText(text);
        }
        event->accept();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        select(0, m_bytes.size());
        event->accept();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const std::uint64_t page = static_cast<std::uint64_t>(rowsOnScreen()) * kBytesPerRow;
    const std::uint64_t last = m_bytes.size() == 0 ? 0 : m_bytes.size() - 1;
    // Up and Down keep the column or do not move: in 20 bytes, Down from 10 would reach 26, past
    // the last byte 19, so the cursor stays. Page Up stops in the first row at the same column,
    // while Page Down stops at the last byte. With Shift, setCursor extends the selection to the
    // target.
    std::uint64_t to = m_cursor;
    switch (event->key()) {
    case Qt::Key_Left: to = m_cursor > 0 ? m_cursor - 1 : 0; break;
    case Qt::Key_Right: to = std::min(last, m_cursor + 1); break;
    case Qt::Key_Up: to = m_cursor >= kBytesPerRow ? m_cursor - kBytesPerRow : m_cursor; break;
    case Qt::Key_Down: to = m_cursor + kBytesPerRow <= last ? m_cursor + kBytesPerRow : m_cursor; break;
    case Qt::Key_PageUp: to = m_cursor >= page ? m_cursor - page : m_cursor % kBytesPerRow; break;
    case Qt::Key_PageDown: to = std::min(last, m_cursor + page); break;
    case Qt::Key_Home: to = ctrl ? 0 : m_cursor - m_cursor % kBytesPerRow; break;
    case Qt::Key_End: to = ctrl ? last : std::min(last, m_cursor - m_cursor % kBytesPerRow + kBytesPerRow - 1); break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    setCursor(to, extend);
    event->accept();
}

void HexView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A click between the columns or past the end leaves the cursor and the selection as they are.
    if (const auto offset = offsetAt(event->position().toPoint()))
        setCursor(*offset, event->modifiers() & Qt::ShiftModifier);
}

void HexView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // The press left the cursor on the byte under it, so the first move makes that byte the
    // anchor. Even a move within the same byte selects it, with length 1.
    if (const auto offset = offsetAt(event->position().toPoint()))
        setCursor(*offset, true);
}

void HexView::wheelEvent(QWheelEvent* event)
{
    if (!m_zoom.wheel(event))
        QAbstractScrollArea::wheelEvent(event);
}

} // namespace vellumark
