#pragma once
// The entropy of the whole file as a curve over sliding windows, drawn over
// bands that mark the headers, sections and overlay. A click asks for the
// bytes under it.

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/analysis/Entropy.h"
#include "core/analysis/FileRegions.h"

namespace vellumark {

// The colour a region is marked with wherever regions are shown.
// Our choice: headers blue, code green, other data amber, the overlay red,
// light enough for the curve and the text to stay readable over them.
QColor regionColour(const FileRegion& region);

class EntropyGraph : public QWidget {
    Q_OBJECT
public:
    explicit EntropyGraph(QWidget* parent = nullptr);

    // The curve over a file of fileSize bytes; its highest and lowest windows
    // go into the accessible description.
    void setSeries(EntropySeries series, std::uint64_t fileSize);
    void setRegions(std::vector<FileRegion> regions);

    // The file offset under x, nothing left or right of the plot.
    std::optional<std::uint64_t> offsetAt(int x) const;
    // Where the curve is drawn, inside the axes.
    QRect plotRect() const;
    const EntropySeries& series() const { return m_series; }

    QSize sizeHint() const override { return {600, 180}; }
    QSize minimumSizeHint() const override { return {240, 120}; }

signals:
    void offsetClicked(std::uint64_t offset);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void describe();
    // The x of a file offset within the plot.
    double xOf(std::uint64_t offset, const QRect& plot) const;

    EntropySeries m_series;
    std::uint64_t m_fileSize = 0;
    std::vector<FileRegion> m_regions;
};

} // namespace vellumark
