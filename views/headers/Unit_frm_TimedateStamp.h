#pragma once

#include <cstdint>

#include "app/FormWindow.h"
#include "core/ByteView.h"

namespace vellumark {

class Tfrm_TimedateStamp : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_TimedateStamp(MessageSink& sink);

protected:
    void FormShow() override;

private:
public:
    std::uint32_t dd = 0;
};

} // namespace vellumark
