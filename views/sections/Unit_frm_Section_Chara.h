#pragma once

#include <cstdint>

#include "app/FormWindow.h"
#include "core/ByteView.h"

namespace vellumark {

class TFrm_Section_Chara : public FormWindow {
    Q_OBJECT
public:
    explicit TFrm_Section_Chara(MessageSink& sink);

protected:
    void FormShow() override;

private:
public:
    std::uint32_t dd = 0;
};

} // namespace vellumark
