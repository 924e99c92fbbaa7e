#pragma once
// Every fixed text the program shows in a message box.

namespace vellumark::msg {

inline constexpr const char* kUnsupportedSystem = "不支持的系统";
inline constexpr const char* kErrBang = "ERR!";
inline constexpr const char* kPhysicalOutOfRange = "物理地址超出范围";
inline constexpr const char* kVirtualOutOfRange = "虚拟地址超出范围";
inline constexpr const char* kErr = "err";
inline constexpr const char* kAssertionFailure = "Assertion failure";
inline constexpr const char* kNoExports = "没有导出信息";
inline constexpr const char* kNoImports = "没有导入信息";
inline constexpr const char* kNoRelocations = "没有重定位信息";
inline constexpr const char* kNoSignature = "没有数字签名";
inline constexpr const char* kExportPastEnd = "虚拟地址超出范围，该文件可能被加壳！";
inline constexpr const char* kNoTimeStamp = "没有时间标志";
inline constexpr const char* kNoResources = "没有资源信息";
inline constexpr const char* kNoExceptions = "没有异常信息";
inline constexpr const char* kNoDebug = "没有调试信息";
inline constexpr const char* kNoTls = "没有TLS信息";
inline constexpr const char* kNoLoadConfig = "没有载入配置信息";
inline constexpr const char* kNoDelayImports = "没有延迟载入信息";
inline constexpr const char* kNoIat = "没有导入地址表信息";
inline constexpr const char* kNoBoundImports = "没有绑定输入信息";
inline constexpr const char* kNoComDescriptor = "没有COM信息";
// The resource view's save: the opened file is never written.
inline constexpr const char* kSaveOntoOpenedFile = "不能保存到已打开的文件";
inline constexpr const char* kSaveFailed = "保存失败";
// The disassembly of a Machine it cannot decode.
inline constexpr const char* kUnsupportedMachine = "不支持的机器类型";
// 比较文件: a file that fails the load's checks, followed by why.
inline constexpr const char* kCannotCompareOpened = "无法比较已打开的文件：";
inline constexpr const char* kCannotCompareFile = "无法比较该文件：";

} // namespace vellumark::msg
