#include "views/sections/Unit_frm_SECTION.h"

namespace vellumark {

TFrm_SECTION::TFrm_SECTION(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
}

void TFrm_SECTION::FormShow() {}

} // namespace vellumark
