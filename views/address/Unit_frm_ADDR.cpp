#include "views/address/Unit_frm_ADDR.h"

namespace vellumark {

TFrm_Addr::TFrm_Addr(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
}

void TFrm_Addr::FormShow() {}

} // namespace vellumark
