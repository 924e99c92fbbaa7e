#include "views/headers/Unit_frm_FILE_Machine.h"

#include "widgets/UiCommon.h"
#include "core/image/Unit_main.h"

namespace vellumark {

namespace {
// In item order.
constexpr decoder::CodeText kItems[] = {
    {0x014C, "IMAGE_FILE_MACHINE_I386  <X86>"},
    {0x8664, "IMAGE_FILE_MACHINE_AMD64  <X64>"},
    {0x0200, "IMAGE_FILE_MACHINE_IA64  <Intel Itanium>"},
};
} // namespace

Tfrm_Machine::Tfrm_Machine(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_Machine"));
    // Our choice: a condensed fallback right after Tahoma, so the longest item
    // fits the fixed width where Tahoma is missing.
    QFont font = tahomaFont(11);
    QStringList families = font.families();
    families.insert(1, QStringLiteral("DejaVu Sans Condensed"));
    font.setFamilies(families);
    setFont(font);
    decoder::makeFixedDialog(this, QStringLiteral("运行平台"), 266, 138);
    Panel1 = decoder::makeDisabledPanel(this);
    m_group = decoder::makeRadioGroup(Panel1, decoder::textsOf(kItems), QStringLiteral("文件头 Machine 的取值"));
    DBRadioGroup1 = m_group.box;
}

void Tfrm_Machine::FormShow()
{
    const auto NT_FILE = GetFILEHeader(m_mem.view());
    // Our choice: a Machine outside the buffer marks nothing.
    if (const auto machine = fieldOf(NT_FILE, &IMAGE_FILE_HEADER::Machine))
        decoder::selectCode(m_group, kItems, *machine);
}

} // namespace vellumark
