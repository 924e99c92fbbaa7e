#pragma once
#include "core/ByteView.h"
#include "widgets/FormWindow.h"
namespace vellumark {
class Tfrm_BASERELOC : public FormWindow {
    Q_OBJECT
public:
    Tfrm_BASERELOC(ImageBuffer&, MessageSink& sink);
};
}
