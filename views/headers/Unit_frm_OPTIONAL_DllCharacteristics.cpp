#include "views/headers/Unit_frm_OPTIONAL_DllCharacteristics.h"

#include "widgets/UiCommon.h"
#include "core/image/Unit_main.h"
#include "widgets/DecoderDialog.h"

namespace vellumark {

namespace {
// Rows follow the bits from low to high. 0x0010 and 0x0020 have no row, so
// from row 4 on a row's number is two less than its bit's.
constexpr decoder::CodeText kRows[] = {
    {0x0001, "Reserved  <保留>"},
    {0x0002, "Reserved  <保留>"},
    {0x0004, "Reserved  <保留>"},
    {0x0008, "Reserved  <保留>"},
    {0x0040, "IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE  <DLL 可以在加载时间重新定位>"},
    {0x0080, "IMAGE_DLLCHARACTERISTICS_FORCE_INTEGRITY  <强制进行代码完整性检查>"},
    {0x0100, "IMAGE_DLLCHARACTERISTICS_NX_COMPAT  <该图像与数据执行预防 （DEP） 兼容>"},
    {0x0200, "IMAGE_DLLCHARACTERISTICS_NO_ISOLATION  <图像是隔离意识，但不应孤立>"},
    {0x0400, "IMAGE_DLLCHARACTERISTICS_NO_SEH  <图像不使用结构化异常处理 （SEH）。此图像中无法调用处理程序>"},
    {0x0800, "IMAGE_DLLCHARACTERISTICS_NO_BIND  <不绑定图像>"},
    {0x1000, "Reserved  <保留>"},
    {0x2000, "IMAGE_DLLCHARACTERISTICS_WDM_DRIVER  <WDM 驱动程序>"},
    {0x4000, "Reserved  <保留>"},
    {0x8000, "IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE  <图像是终端服务器知道>"},
};
} // namespace

Tfrm_DllCharacteristics::Tfrm_DllCharacteristics(ImageBuffer& mem, MessageSink& sink)
    : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_DllCharacteristics"));
    setFont(tahomaFont(11));
    decoder::makeFixedDialog(this, QStringLiteral("函数何时被调用"), 736, 267);
    Panel1 = decoder::makeDisabledPanel(this);
    // Our choice: 18-pixel rows, so all fourteen fit the window without a scroll bar.
    CheckListBox1 = decoder::makeCheckList(Panel1, decoder::textsOf(kRows), QStringLiteral("可选头 DllCharacteristics 的标志"),
                                           tahomaFont(13), 18);
}

void Tfrm_DllCharacteristics::FormShow()
{
    const auto flags = decoder::optionalHeaderWord(m_mem.view(), m_sink, &IMAGE_OPTIONAL_HEADER32::DllCharacteristics,
                                                   &IMAGE_OPTIONAL_HEADER64::DllCharacteristics);
    if (flags)
        decoder::checkBits(CheckListBox1, kRows, *flags);
}

} // namespace vellumark
