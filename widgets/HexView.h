#pragma once
// The bytes of a file as rows of 16: the offset, the bytes in hex (a gap after
// the eighth) and the printable ASCII ("." for the rest). Only the rows on the
// screen are drawn, straight from the buffer: a file of hundreds of MiB opens
// as fast as a small one, with no copy and no object per row. A cursor and a
// selection move by mouse and keys; runs of bytes can be shaded (the region
// colours) and marked (differences).

#include <QAbstractScrollArea>
#include <QColor>
#include <QRawFont>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/image/ByteView.h"
#include "widgets/FontZoom.h"

namespace vellumark {

class HexView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kBytesPerRow = 16;

    explicit HexView(QWidget* parent = nullptr);

    // Shows `bytes`, which `owner` keeps alive; the cursor goes to 0.
    void setBytes(std::shared_ptr<const std::uint8_t[]> owner, ByteView bytes);
    ByteView bytes() const { return m_bytes; }
    // The number shown beside the first byte: a view of part of a file (a
    // section) shows the file's offsets. Offsets in the API stay relative.
    void setOffsetBase(std::uint64_t base);
    std::uint64_t offsetBase() const { return m_offsetBase; }

    // The background of the run of bytes from `offset`: its colour (invalid
    // for none) and where the run ends (past offset).
    struct Shade {
        QColor colour;
        std::uint64_t end;
    };
    void setShading(std::function<Shade(std::uint64_t offset)> shading);
    // Bytes drawn in the marking colour (differences), by the same rule.
    void setMarking(std::function<Shade(std::uint64_t offset)> marking);

    std::uint64_t cursor() const { return m_cursor; }
    // The selection, [start, start + length); length 0 when nothing is selected.
    std::uint64_t selectionStart() const;
    std::uint64_t selectionLength() const;
    // Moves the cursor (keeping the anchor when extending) and brings it into view.
    void setCursor(std::uint64_t offset, bool extend = false);
    // Selects [offset, offset + length) with the cursor on its first byte,
    // the start in view; a range past the end is cut at it.
    void select(std::uint64_t offset, std::uint64_t length);
    // The selected bytes, read from the buffer.
    std::vector<std::uint8_t> selectedBytes() const;

    // The first row on the screen and how many rows fit.
    std::uint64_t firstRow() const;
    int rowsOnScreen() const;
    std::uint64_t rowCount() const;
    // The row as drawn: "00000010  4D 5A …  MZ..".
    QString rowText(std::uint64_t row) const;
    // The rows on the screen, a line each: what assistive technology reads.
    QString visibleText() const;
    // The byte under a point of the viewport; nothing between the columns or past the end.
    std::optional<std::uint64_t> offsetAt(const QPoint& point) const;

    void zoomIn() { m_zoom.zoomIn(); }
    void zoomOut() { m_zoom.zoomOut(); }
    void resetZoom() { m_zoom.reset(); }
    int zoomStep() const { return m_zoom.step(); }

signals:
    void cursorMoved(std::uint64_t offset);
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The row's characters as drawn (Latin-1); empty past the end.
    std::string rowChars(std::uint64_t row) const;
    // Looks up the glyphs of the ASCII characters in the font drawn with.
    void updateGlyphs();
    void updateScrollRange();
    void scrollToRow(std::uint64_t row);
    void ensureVisible(std::uint64_t offset);
    int offsetDigits() const;
    // Column of the first hex digit of byte i of a row, and of its character.
    int hexColumn(int i) const;
    int textColumn(int i) const;
    // The advance of one character, fractional: the row's text is laid out by it.
    qreal charWidth() const;
    int rowHeight() const;

    std::shared_ptr<const std::uint8_t[]> m_owner;
    ByteView m_bytes;
    std::function<Shade(std::uint64_t)> m_shading;
    std::function<Shade(std::uint64_t)> m_marking;
    std::uint64_t m_offsetBase = 0;
    std::uint64_t m_cursor = 0;
    std::uint64_t m_anchor = 0;
    bool m_selecting = false; // a selection exists (anchor to cursor, inclusive)
    // Every character a row can hold is ASCII, so the screen is drawn as one
    // run of these glyphs: shaping every row's text again at each paint was
    // a sixth of a repaint. When the font lacks one, the rows are drawn as text.
    QRawFont m_rawFont;
    std::array<quint32, 128> m_glyphs{};
    bool m_glyphsStale = true;
    bool m_glyphRun = false;
    FontZoom m_zoom{this};
};

} // namespace vellumark
