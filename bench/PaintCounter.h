#pragma once
// Counts the paint events a widget receives, so that a benchmark can wait
// for the first (or the next) paint of a window it shows.

#include <QEvent>
#include <QObject>

namespace vellumark::bench {

class PaintCounter final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace vellumark::bench
