#include "views/headers/Unit_frm_TimedateStamp.h"

namespace vellumark {

Tfrm_TimedateStamp::Tfrm_TimedateStamp(MessageSink& sink) : FormWindow(sink)
{
}

void Tfrm_TimedateStamp::FormShow() {}

} // namespace vellumark
