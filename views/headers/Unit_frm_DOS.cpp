#include "views/headers/Unit_frm_DOS.h"

#include <QLabel>
#include <QLineEdit>
#include <cstdint>
#include <optional>

#include "widgets/BytesMenu.h"
#include "widgets/UiCommon.h"
#include "core/image/Unit_main.h"

namespace vellumark {

namespace {

using DosHeader = Partial<IMAGE_DOS_HEADER>;
// Nothing when the field's bytes lie outside the buffer.
using DosValue = std::optional<std::uint64_t> (*)(const DosHeader&);

template <WORD IMAGE_DOS_HEADER::*Field>
std::optional<std::uint64_t> word(const DosHeader& h)
{
    return h.get(Field);
}

// Only the sum of the reserved words is shown. It is taken in 32 bits; four or
// ten 16-bit words cannot carry out of it.
// Our choice: the sum is shown only when all its words lie inside the buffer.
template <std::size_t N, WORD (IMAGE_DOS_HEADER::*Words)[N]>
std::optional<std::uint64_t> sumOf(const DosHeader& h)
{
    if (!h.has(Words))
        return std::nullopt;
    std::uint32_t sum = 0;
    for (WORD w : h.value.*Words)
        sum += w;
    return sum;
}

struct DosRow {
    const char* caption;
    const char* edit;
    DosValue value;
    int digits;
};

// Left column top to bottom, then the right column.
constexpr int kLeftRows = 10;
constexpr DosRow kRows[] = {
    {"e_magic  (标记)", "Edit_e_magic", word<&IMAGE_DOS_HEADER::e_magic>, 4},
    {"e_cblp  (文件最后一页的字节数)", "Edit_e_cblp", word<&IMAGE_DOS_HEADER::e_cblp>, 4},
    {"e_cp  (文件中的页面)", "Edit_e_cp", word<&IMAGE_DOS_HEADER::e_cp>, 4},
    {"e_crlc  (重新定位)", "Edit_e_crlc", word<&IMAGE_DOS_HEADER::e_crlc>, 4},
    {"e_cparhdr  (段落标题大小)", "Edit_e_cparhdr", word<&IMAGE_DOS_HEADER::e_cparhdr>, 4},
    // "Edid" is the control's established name.
    {"e_minalloc  (最少需要额外的段落)", "Edid_e_minalloc", word<&IMAGE_DOS_HEADER::e_minalloc>, 4},
    {"e_maxalloc  (需要最多额外段落)", "Edit_e_maxalloc", word<&IMAGE_DOS_HEADER::e_maxalloc>, 4},
    {"e_ss  (DOS代码的初始化堆栈SS)", "Edit_e_ss", word<&IMAGE_DOS_HEADER::e_ss>, 4},
    {"e_sp  (DOS代码的初始化堆栈指针)", "Edit_e_sp", word<&IMAGE_DOS_HEADER::e_sp>, 4},
    {"e_csum  (校验和)", "Edit_e_csum", word<&IMAGE_DOS_HEADER::e_csum>, 4},
    {"e_ip  (DOS代码的初始化指令入口[指针IP])", "Edit_e_ip", word<&IMAGE_DOS_HEADER::e_ip>, 4},
    {"e_cs  (DOS代码的初始堆栈入口)", "Edit_e_cs", word<&IMAGE_DOS_HEADER::e_cs>, 4},
    {"e_lfarlc  (重定位表的文件地址)", "Edit_e_lfarlc", word<&IMAGE_DOS_HEADER::e_lfarlc>, 4},
    {"e_ovno  (套印号码)", "Edit_e_ovno", word<&IMAGE_DOS_HEADER::e_ovno>, 4},
    {"e_res[4]  (保留字)", "Edit_e_res4", sumOf<4, &IMAGE_DOS_HEADER::e_res>, 8},
    {"e_oemid  (OEM标识符)", "Edit_e_oemid", word<&IMAGE_DOS_HEADER::e_oemid>, 4},
    {"e_oeminfo  (OEM信息)", "Edit_e_oeminfo", word<&IMAGE_DOS_HEADER::e_oeminfo>, 4},
    {"e_res2[10]  (保留字)", "Edit_e_res2_10", sumOf<10, &IMAGE_DOS_HEADER::e_res2>, 10},
    // Signed in the structure, shown as its unsigned 32 bits.
    {"e_lfanew  (到PE头开始的偏移量)", "Edit_e_lfanew",
     [](const DosHeader& h) -> std::optional<std::uint64_t> {
         if (auto v = h.get(&IMAGE_DOS_HEADER::e_lfanew))
             return static_cast<std::uint32_t>(*v);
         return std::nullopt;
     },
     4},
};

constexpr int kColumnX[] = {16, 336};
constexpr int kFirstRowY = 10;
constexpr int kRowPitch = 45;
constexpr int kCaptionHeight = 16;
constexpr int kEditWidth = 221;
constexpr int kEditHeight = 21;

} // namespace

Tfrm_DOS::Tfrm_DOS(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setWindowTitle(QStringLiteral("DOS头"));
    setFont(tahomaFont(11));
    setFixedSize(645, 462);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    int index = 0;
    for (const DosRow& row : kRows) {
        const int column = index < kLeftRows ? 0 : 1;
        const int y = kFirstRowY + (column == 0 ? index : index - kLeftRows) * kRowPitch;
        QLineEdit* edit = readOnlyEdit(this, QString::fromLatin1(row.edit));
        edit->setGeometry(kColumnX[column], y + kCaptionHeight + 1, kEditWidth, kEditHeight);
        QLabel* caption = captionFor(this, QString::fromUtf8(row.caption), edit);
        caption->setGeometry(kColumnX[column], y, 300, kCaptionHeight);
        m_edits.push_back(edit);
        ++index;
    }
    offerBytesOnEdits(this, m_edits, [this](const QLineEdit* edit) { return headerFieldBytes(m_mem, edit); });
}

void Tfrm_DOS::FormShow()
{
    const auto dos = GetDOSHeader(m_mem.view());
    if (!dos)
        return;
    // A field the file's end cuts through, and every one after it, stays empty.
    int index = 0;
    for (const DosRow& row : kRows) {
        if (const auto value = row.value(*dos))
            m_edits[index]->setText(hexText(*value, row.digits));
        ++index;
    }
}

} // namespace vellumark
