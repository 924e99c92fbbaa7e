#pragma once

#include <QApplication>
#include <QIcon>

#include "core/text/MessageSink.h"

namespace vellumark {

// The application object: an error that no handler caught goes to the error
// report instead of ending the program.
class Application final : public QApplication {
public:
    Application(int& argc, char** argv, MessageSink& sink);
    bool notify(QObject* receiver, QEvent* event) override;
    // Applies the named visual style stored with the program.
    void applyStyle();

private:
    MessageSink& m_sink;
};

// The launcher's icon at the sizes window decorations use, built from raw
// pixels: no image reader, so no plugin scan and no PNG decode at start-up.
QIcon launcherIcon();

} // namespace vellumark
