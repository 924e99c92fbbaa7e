/*
 * Shows the user's part of the README in a read-only window. When the form is shown, the text is
 * read from the program's resources, manualText filters it line by line, and the result goes into
 * Memo1.
 */
#include "app/Unit_frm_MANUAL.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QStringList>
#include <QVBoxLayout>

#include "widgets/UiCommon.h"

namespace vellumark {

namespace {
// Sections of the README about using the program, not building it.
const QStringList kUserSections{QStringLiteral("The menu bar"), QStringLiteral("The hex view"), QStringLiteral("Disassembly"),
                                QStringLiteral("Strings"), QStringLiteral("File facts and the Rich header"),
                                QStringLiteral("Command line"),
                                QStringLiteral("The data directory rows"), QStringLiteral("Keyboard")};
} // namespace

// Blank lines are squeezed in repeated passes because one may not be enough: five line breaks
// become four, then three, then two.
QString manualText(const QString& readme)
{
    QStringList out;
    bool keep = true; // the opening paragraphs, up to the first section
    for (const QString& line : readme.split(QLatin1Char('\n'))) {
        // Only second-level headings switch sections: "## Strings" is looked up as "Strings",
        // while a "### " line does not match and stays with its section.
        if (line.startsWith(QStringLiteral("## ")))
            keep = kUserSections.contains(line.mid(3).trimmed());
        // Only the fence lines of a code block go; the code between them is kept.
        if (keep && !line.startsWith(QStringLiteral("![")) && !line.startsWith(QStringLiteral("```")))
            out << line;
    }
    QString text = out.join(QLatin1Char('\n'));
    // Runs of blank lines left where pictures were.
    while (text.contains(QStringLiteral("\n\n\n")))
        text.replace(QStringLiteral("\n\n\n"), QStringLiteral("\n\n"));
    return text.trimmed();
}

Tfrm_MANUAL::Tfrm_MANUAL(MessageSink& sink) : FormWindow(sink)
{
    setObjectName(QStringLiteral("frm_MANUAL"));
    setWindowTitle(QStringLiteral("使用手册"));
    setFont(tahomaFont(13));
    resize(720, 560);
    Memo1 = new QPlainTextEdit(this);
    nameControl(Memo1, QStringLiteral("Memo1"), QStringLiteral("使用手册"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(Memo1);
}

void Tfrm_MANUAL::FormShow()
{
    QFile readme(QStringLiteral(":/manual/README.md"));
    // If the resource cannot be opened, the window stays empty and no error is raised.
    if (readme.open(QIODevice::ReadOnly))
        Memo1->setPlainText(manualText(QString::fromUtf8(readme.readAll())));
}

} // namespace vellumark
