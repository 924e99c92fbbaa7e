#pragma once

#include <cstdint>

#include "app/FormWindow.h"
#include "core/ByteView.h"

namespace vellumark {

class Tfrm_DOS : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_DOS(ImageBuffer& mem, MessageSink& sink);

protected:
    void FormShow() override;

private:
    ImageBuffer& m_mem;
};

} // namespace vellumark
