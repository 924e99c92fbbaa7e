#include "views/headers/Unit_frm_OPTIONAL_Magic.h"

namespace vellumark {

TFrm_Magic::TFrm_Magic(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
}

void TFrm_Magic::FormShow() {}

} // namespace vellumark
