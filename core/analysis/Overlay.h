#pragma once
// The overlay: bytes appended after everything the headers describe.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/image/LoaderRva.h"

namespace vellumark {

struct OverlayFacts {
    // Nothing when no byte lies past what the headers describe.
    std::optional<std::uint64_t> start;
    std::uint64_t size = 0;
    // The certificate table (entry 4, a file offset) starts inside the overlay.
    bool certificateInOverlay = false;
    std::vector<std::string> notes;
};

// The overlay as pefile defines it: it starts at the furthest end, within
// the file, of the optional header, a section's raw data or a data directory
// other than the certificate table. No overlay for an unknown layout.
OverlayFacts overlayFacts(const LoaderImage& image);

} // namespace vellumark
