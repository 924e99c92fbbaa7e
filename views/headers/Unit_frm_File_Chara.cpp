#include "views/headers/Unit_frm_File_Chara.h"

#include "widgets/UiCommon.h"
#include "core/image/Unit_main.h"
#include "widgets/DecoderDialog.h"

namespace vellumark {

namespace {
// Rows follow the bits from low to high. 0x0040 has no row, so from row 6 on
// a row's number is one less than its bit's.
constexpr decoder::CodeText kRows[] = {
    {0x0001, "IMAGE_FILE_RELOCS_STRIPPED  <重定位信息被移除，文件必须加载先前的基地址>"},
    {0x0002, "IMAGE_FILE_EXECUTABLE_IMAGE  <文件可执行>"},
    {0x0004, "IMAGE_FILE_LINE_NUMS_STRIPPED  <行号被移除>"},
    {0x0008, "IMAGE_FILE_LOCAL_SYMS_STRIPPED  <符号被移除>"},
    {0x0010, "IMAGE_FILE_AGGRESIVE_WS_TRIM  <切边工作台>"},
    {0x0020, "IMAGE_FILE_LARGE_ADDRESS_AWARE  <程序能处理大于2G的地址>"},
    {0x0080, "IMAGE_FILE_BYTES_REVERSED_LO  <低位机器字的字节被反转>"},
    {0x0100, "IMAGE_FILE_32BIT_MACHINE  <32位机器>"},
    {0x0200, "IMAGE_FILE_DEBUG_STRIPPED  <.dbg文件的调试信息被移除>"},
    {0x0400, "IMAGE_FILE_REMOVABLE_RUN_FROM_SWAP  <如果在移动介质中,拷到交换文件中运行>"},
    {0x0800, "IMAGE_FILE_NET_RUN_FROM_SWAP  <如果在网络中,拷到交换文件中运行>"},
    {0x1000, "IMAGE_FILE_SYSTEM  <系统文件>"},
    {0x2000, "IMAGE_FILE_DLL  <文件是一个dll>"},
    {0x4000, "IMAGE_FILE_UP_SYSTEM_ONLY  <文件只能运行在单处理器上>"},
    {0x8000, "IMAGE_FILE_BYTES_REVERSED_HI  <高位机器字的字节被反转>"},
};
} // namespace

Tfrm_Characteristics::Tfrm_Characteristics(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_Characteristics"));
    setFont(tahomaFont(11));
    decoder::makeFixedDialog(this, QStringLiteral("文件属性"), 706, 322);
    Panel1 = decoder::makeDisabledPanel(this);
    CheckListBox1 = decoder::makeCheckList(Panel1, decoder::textsOf(kRows), QStringLiteral("文件头 Characteristics 的标志"),
                                           monospaceFont(16), 19);
}

void Tfrm_Characteristics::FormShow()
{
    const auto NT_FILE = GetFILEHeader(m_mem.view());
    // Our choice: a Characteristics outside the buffer checks nothing.
    if (const auto characteristics = fieldOf(NT_FILE, &IMAGE_FILE_HEADER::Characteristics))
        decoder::checkBits(CheckListBox1, kRows, *characteristics);
}

} // namespace vellumark
