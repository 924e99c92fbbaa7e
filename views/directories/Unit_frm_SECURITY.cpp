#include "views/directories/Unit_frm_SECURITY.h"
namespace vellumark {
Tfrm_SECURITY::Tfrm_SECURITY(ImageBuffer&, MessageSink& sink) : FormWindow(sink)
{
    setWindowTitle(QStringLiteral("数字签名"));
}
}
