#include "views/headers/Unit_frm_OPTIONAL_Subsystem.h"

namespace vellumark {

Tfrm_Subsystem::Tfrm_Subsystem(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
}

void Tfrm_Subsystem::FormShow() {}

} // namespace vellumark
