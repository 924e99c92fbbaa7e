#include "views/headers/Unit_frm_File_Chara.h"

namespace vellumark {

Tfrm_Characteristics::Tfrm_Characteristics(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
}

void Tfrm_Characteristics::FormShow() {}

} // namespace vellumark
