#pragma once
#include "core/ByteView.h"
#include "widgets/FormWindow.h"
namespace vellumark {
class Tfrm_SECURITY : public FormWindow {
    Q_OBJECT
public:
    Tfrm_SECURITY(ImageBuffer&, MessageSink& sink);
};
}
