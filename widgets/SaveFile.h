#pragma once
// Writing what a window made (a resource's bytes, a selection, an export) to
// a file the user chose, never onto the file the program has open.

#include <QString>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/text/MessageSink.h"

namespace vellumark {

// True when `chosen` names the file at `opened` (a link or another spelling
// of it included); false for an empty `opened`.
bool sameFile(const QString& chosen, const std::string& opened);

// Writes `bytes` to `chosen`. Our choice: none of `opened` (the file the
// window shows, the one loaded since) is written: "不能保存到已打开的文件".
// A failed write shows "保存失败". True when written.
bool saveToChosenFile(const QString& chosen, const std::vector<std::string>& opened,
                      std::span<const std::uint8_t> bytes, MessageSink& sink);

} // namespace vellumark
