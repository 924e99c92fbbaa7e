#pragma once
// Reading an opened file into the image buffer.

#include <string>

#include "core/ByteView.h"

namespace vellumark {

// Reads the whole file at `path` (a file-system name) into `mem` at once,
// read-only, in a fresh buffer that is never zero-filled first, which then
// records `path` as its source. False, with
// `mem` as it was, when the file cannot be opened or read whole, or memory
// runs out.
bool readWholeFile(const std::string& path, ImageBuffer& mem);

} // namespace vellumark
