#include "views/sections/Unit_frm_Section_Chara.h"

#include <QFrame>
#include <QListWidget>
#include <QStringList>

#include "widgets/UiCommon.h"
#include "widgets/DecoderDialog.h"

namespace vellumark {

namespace {

// The rows with the flag each stands for; row 0 stands for the value 0 and is never checked.
const QStringList& captions()
{
    static const QStringList rows{
        QStringLiteral(" Reserved <保留>"), // 0: 0x00000000
        QStringLiteral(" Reserved <保留>"), // 1: 0x00000001
        QStringLiteral(" Reserved <保留>"), // 2: 0x00000002
        QStringLiteral(" Reserved <保留>"), // 3: 0x00000004
        QStringLiteral(" IMAGE_SCN_TYPE_NO_PAD  <该部分不应填充到下一个边界>"), // 4: 0x00000008
        QStringLiteral(" Reserved <保留>"), // 5: 0x00000010
        QStringLiteral(" IMAGE_SCN_CNT_CODE  <该部分包含可执行代码>"), // 6: 0x00000020
        QStringLiteral(" IMAGE_SCN_CNT_INITIALIZED_DATA  <该部分包含初始化数据>"), // 7: 0x00000040
        QStringLiteral(" IMAGE_SCN_CNT_UNINITIALIZED_DATA  <该部分包含单硝化数据>"), // 8: 0x00000080
        QStringLiteral(" IMAGE_SCN_LNK_OTHER  <保留>"), // 9: 0x00000100
        QStringLiteral(" IMAGE_SCN_LNK_INFO  <该部分包含评论或其他信息> "), // 10: 0x00000200
        QStringLiteral(" Reserved  <保留>"), // 11: 0x00000400
        QStringLiteral(" IMAGE_SCN_LNK_REMOVE  <该部分不会成为图像的一部分>"), // 12: 0x00000800
        QStringLiteral(" IMAGE_SCN_LNK_COMDAT  <该部分包含 COMDAT 数据> "), // 13: 0x00001000
        QStringLiteral(" Reserved  <保留>"), // 14: 0x00002000
        QStringLiteral(" IMAGE_SCN_NO_DEFER_SPEC_EXC  <重置此部分 TLB 条目中的投机性异常处理位>"), // 15: 0x00004000
        QStringLiteral(" IMAGE_SCN_GPREL  <该部分包含通过全球指点引用的数据>"), // 16: 0x00008000
        QStringLiteral(" Reserved  <保留>"), // 17: 0x00010000
        QStringLiteral(" IMAGE_SCN_MEM_PURGEABLE  <保留>"), // 18: 0x00020000
        QStringLiteral(" IMAGE_SCN_MEM_LOCKED  <保留>"), // 19: 0x00040000
        QStringLiteral(" IMAGE_SCN_MEM_PRELOAD  <保留>"), // 20: 0x00080000
        QStringLiteral(" IMAGE_SCN_ALIGN_1BYTES  <1字节对齐>"), // 21: 0x00100000
        QStringLiteral(" IMAGE_SCN_ALIGN_2BYTES  <2字节对齐>"), // 22: 0x00200000
        QStringLiteral(" IMAGE_SCN_ALIGN_4BYTES  <4字节对齐>"), // 23: 0x00300000
        QStringLiteral(" IMAGE_SCN_ALIGN_8BYTES  <8字节对齐>"), // 24: 0x00400000
        QStringLiteral(" IMAGE_SCN_ALIGN_16BYTES  <16字节对齐>"), // 25: 0x00500000
        QStringLiteral(" IMAGE_SCN_ALIGN_32BYTES  <32字节对齐>"), // 26: 0x00600000
        QStringLiteral(" IMAGE_SCN_ALIGN_64BYTES  <64字节对齐>"), // 27: 0x00700000
        QStringLiteral(" IMAGE_SCN_ALIGN_128BYTES  <128字节对齐>"), // 28: 0x00800000
        QStringLiteral(" IMAGE_SCN_ALIGN_256BYTES  <256字节对齐>"), // 29: 0x00900000
        QStringLiteral(" IMAGE_SCN_ALIGN_512BYTES  <512字节对齐>"), // 30: 0x00A00000
        QStringLiteral(" IMAGE_SCN_ALIGN_1024BYTES  <1024字节对齐>"), // 31: 0x00B00000
        QStringLiteral(" IMAGE_SCN_ALIGN_2048BYTES  <2048字节对齐>"), // 32: 0x00C00000
        QStringLiteral(" IMAGE_SCN_ALIGN_4096BYTES  <4096字节对齐>"), // 33: 0x00D00000
        QStringLiteral(" IMAGE_SCN_ALIGN_8192BYTES  <8192字节对齐>"), // 34: 0x00E00000
        QStringLiteral(" IMAGE_SCN_LNK_NRELOC_OVFL  <节包含扩展的重定位>"), // 35: 0x01000000
        QStringLiteral(" IMAGE_SCN_MEM_DISCARDABLE  <该部分可根据需要丢弃>"), // 36: 0x02000000
        QStringLiteral(" IMAGE_SCN_MEM_NOT_CACHED  <该部分无法缓存>"), // 37: 0x04000000
        QStringLiteral(" IMAGE_SCN_MEM_NOT_PAGED  <该部分无法进行寻呼>"), // 38: 0x08000000
        QStringLiteral(" IMAGE_SCN_MEM_SHARED  <该部分可以在内存中共享>"), // 39: 0x10000000
        QStringLiteral(" IMAGE_SCN_MEM_EXECUTE  <该部分可以作为代码执行>"), // 40: 0x20000000
        QStringLiteral(" IMAGE_SCN_MEM_READ  <该部分可以读取>"), // 41: 0x40000000
        QStringLiteral(" IMAGE_SCN_MEM_WRITE  <该部分可以写入>"), // 42: 0x80000000
    };
    return rows;
}

} // namespace

std::vector<int> sectionCharaRows(std::uint32_t dd)
{
    std::vector<int> rows;
    // Bits 0-19 are rows 1-20.
    for (int bit = 0; bit < 20; ++bit)
        if (dd & (1u << bit))
            rows.push_back(bit + 1);
    // Bits 20-23 are one alignment field, not flags: 1-14 are rows 21-34, 0 and 15 have no row.
    const std::uint32_t align = (dd >> 20) & 0xFu;
    if (align >= 1 && align <= 14)
        rows.push_back(20 + static_cast<int>(align));
    // Bits 24-31 are rows 35-42.
    for (int bit = 24; bit < 32; ++bit)
        if (dd & (1u << bit))
            rows.push_back(bit + 11);
    return rows;
}

TFrm_Section_Chara::TFrm_Section_Chara(MessageSink& sink) : FormWindow(sink)
{
    setObjectName(QStringLiteral("Frm_Section_Chara"));
    // Our choice: the decoder dialogs' font, Tahoma at 11 pixels, which fits the 13-pixel rows.
    setFont(tahomaFont(11));
    decoder::makeFixedDialog(this, QStringLiteral("块属性"), 622, 706);
    Panel1 = decoder::makeDisabledPanel(this);
    CheckListBox1 = decoder::makeCheckList(Panel1, captions(), QStringLiteral("块属性标志"), tahomaFont(11), 13);
}

void TFrm_Section_Chara::FormShow()
{
    // Only marks: a new dialog starts with every row unchecked.
    for (int row : sectionCharaRows(dd))
        decoder::checkRow(CheckListBox1, row);
}

} // namespace vellumark
