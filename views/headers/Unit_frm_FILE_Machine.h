/*
 * Declares the window that marks the loaded file header's machine code when it is shown.
 */
#pragma once

#include <cstdint>

#include "app/FormWindow.h"
#include "core/ByteView.h"

namespace vellumark {

class Tfrm_Machine : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_Machine(ImageBuffer& mem, MessageSink& sink);

protected:
    void FormShow() override;

private:
    ImageBuffer& m_mem;
};

} // namespace vellumark
