#include "views/headers/Unit_frm_OPTIONAL_DllCharacteristics.h"

namespace vellumark {

Tfrm_DllCharacteristics::Tfrm_DllCharacteristics(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
}

void Tfrm_DllCharacteristics::FormShow() {}

} // namespace vellumark
