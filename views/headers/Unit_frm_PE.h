#pragma once

#include <cstdint>

#include "app/FormWindow.h"
#include "core/ByteView.h"

namespace vellumark {

class TFrm_PE : public FormWindow {
    Q_OBJECT
public:
    explicit TFrm_PE(ImageBuffer& mem, MessageSink& sink);

protected:
    void FormShow() override;

private:
    ImageBuffer& m_mem;
};

} // namespace vellumark
