#include "views/headers/Unit_frm_DOS.h"

namespace vellumark {

Tfrm_DOS::Tfrm_DOS(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
}

void Tfrm_DOS::FormShow() {}

} // namespace vellumark
