#pragma once
// Reading an opened file into the image buffer.

#include <string>

#include "core/image/ByteView.h"

namespace vellumark {

// Reads the whole file at `path` (a file-system name) into `mem` at once, in
// a fresh private buffer (a large file into memory pre-faulted in huge
// pages), never a mapping of the file itself; the buffer then records `path`
// as its source. False, with
// `mem` as it was, when the file cannot be opened or read whole, or memory
// runs out.
bool readWholeFile(const std::string& path, ImageBuffer& mem);

} // namespace vellumark
