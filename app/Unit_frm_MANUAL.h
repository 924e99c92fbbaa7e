#pragma once
// The user's manual: the README's sections on using the program, as plain
// text in a window of its own.

#include <QString>

#include "widgets/FormWindow.h"

class QPlainTextEdit;

namespace vellumark {

class Tfrm_MANUAL : public FormWindow {
    Q_OBJECT
public:
    explicit Tfrm_MANUAL(MessageSink& sink);

    QPlainTextEdit* Memo1;

protected:
    void FormShow() override;
};

// The sections of a README (Markdown) that tell a user how to work the
// program, as plain text: its opening paragraphs and the sections on the
// menus, the command line, the directory rows and the keyboard; pictures left out.
QString manualText(const QString& readme);

} // namespace vellumark
