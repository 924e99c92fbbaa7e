#pragma once

#include "core/text/MessageSink.h"

namespace vellumark {

// Message boxes: modal, one OK button, centred on the screen.
class QtMessageSink final : public MessageSink {
public:
    void message(const std::string& text) override;
    void errorReport(const std::string& text) override;
};

} // namespace vellumark
