#pragma once
// The colour each kind of region is shown in, wherever regions are drawn:
// the hex view's bytes and legend, the entropy graph's bands.

#include <QColor>

#include "core/analysis/RegionMap.h"

namespace vellumark {

// A light wash that reads on light and dark backgrounds alike.
QColor regionColour(RegionKind kind);

} // namespace vellumark
