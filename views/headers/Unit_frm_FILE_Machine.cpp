#include "views/headers/Unit_frm_FILE_Machine.h"

namespace vellumark {

Tfrm_Machine::Tfrm_Machine(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
}

void Tfrm_Machine::FormShow() {}

} // namespace vellumark
