#include "widgets/RegionColours.h"

namespace vellumark {

QColor regionColour(RegionKind kind)
{
    // Washes with alpha: the same hue reads over a light or a dark base.
    switch (kind) {
    case RegionKind::DosHeader: return QColor(70, 130, 230, 80);
    case RegionKind::DosStub: return QColor(120, 120, 200, 60);
    case RegionKind::RichHeader: return QColor(170, 80, 220, 90);
    case RegionKind::NtHeaders: return QColor(0, 170, 200, 80);
    case RegionKind::SectionTable: return QColor(0, 160, 130, 80);
    case RegionKind::Section: return QColor(80, 180, 80, 60);
    case RegionKind::Directory: return QColor(240, 150, 30, 90);
    case RegionKind::Certificate: return QColor(220, 60, 60, 80);
    case RegionKind::Overlay: return QColor(180, 140, 60, 90);
    case RegionKind::Gap: return QColor(128, 128, 128, 40);
    }
    return {};
}

} // namespace vellumark
