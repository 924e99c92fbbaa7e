#include "views/headers/Unit_frm_OPTIONAL_Magic.h"

#include "widgets/UiCommon.h"
#include "core/image/Unit_main.h"

namespace vellumark {

TFrm_Magic::TFrm_Magic(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("Frm_Magic"));
    setFont(tahomaFont(11));
    decoder::makeFixedDialog(this, QStringLiteral("标志"), 428, 172);
    Panel1 = decoder::makeDisabledPanel(this);
    m_group = decoder::makeRadioGroup(Panel1,
                                      {QStringLiteral("IMAGE_NT_OPTIONAL_HDR_MAGIC  <普通可执行文件>"),
                                       QStringLiteral("IMAGE_ROM_OPTIONAL_HDR_MAGIC ROM   <ROM文件>")},
                                      QStringLiteral("可选头 Magic 的取值"));
    DBRadioGroup1 = m_group.box;
    DBRadioGroup1->setFont(tahomaFont(11));
}

void TFrm_Magic::FormShow()
{
    // Magic opens both optional header layouts, so the platform tag is not consulted.
    const auto OP = GetOPTIONALHeader(m_mem.view());
    // Our choice: a Magic outside the buffer marks nothing.
    const auto magic = fieldOf(OP, &IMAGE_OPTIONAL_HEADER32::Magic);
    if (!magic)
        return;
    // Every Magic but a ROM image's, 0x10B and 0x20B included, is an ordinary image.
    decoder::selectItem(m_group, *magic == 0x0107 ? 1 : 0);
}

} // namespace vellumark
