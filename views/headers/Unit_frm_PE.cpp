#include "views/headers/Unit_frm_PE.h"

namespace vellumark {

TFrm_PE::TFrm_PE(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
}

void TFrm_PE::FormShow() {}

} // namespace vellumark
