#pragma once
// Every fixed text the program shows in a message box.

namespace vellumark::msg {

inline constexpr const char* kUnsupportedSystem = "不支持的系统";
inline constexpr const char* kErrBang = "ERR!";
inline constexpr const char* kPhysicalOutOfRange = "物理地址超出范围";
inline constexpr const char* kVirtualOutOfRange = "虚拟地址超出范围";
inline constexpr const char* kErr = "err";
inline constexpr const char* kAssertionFailure = "Assertion failure";

} // namespace vellumark::msg
