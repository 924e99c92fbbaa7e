#include "views/directories/Unit_frm_BASERELOC.h"
namespace vellumark {
Tfrm_BASERELOC::Tfrm_BASERELOC(ImageBuffer&, MessageSink& sink) : FormWindow(sink)
{
    setWindowTitle(QStringLiteral("重定位表"));
}
}
