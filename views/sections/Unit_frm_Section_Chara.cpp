#include "views/sections/Unit_frm_Section_Chara.h"

namespace vellumark {

TFrm_Section_Chara::TFrm_Section_Chara(MessageSink& sink) : FormWindow(sink)
{
}

void TFrm_Section_Chara::FormShow() {}

} // namespace vellumark
