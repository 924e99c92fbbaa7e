/*
 * Small helpers shared by the widgets: text conversion between the core's UTF-8 strings and
 * QString, font choice with fallbacks, labelled and named controls, and window placement. They
 * keep no state beyond one constant list of font families. Widgets made here belong to the parent
 * passed in.
 */
#include "widgets/UiCommon.h"

#include <QColor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include "core/text/HexFormat.h"

namespace vellumark {

QString hexText(std::uint64_t value, int minDigits)
{
    return QString::fromLatin1(formatHex(value, minDigits));
}

QString fromCore(const std::string& text)
{
    // The explicit length keeps text after an embedded zero byte, which a bare char pointer would
    // cut off.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString joinedLines(const std::vector<std::string>& lines)
{
    QStringList out;
    for (const std::string& line : lines)
        out << fromCore(line);
    return out.join(QLatin1Char('\n'));
}

std::string toCore(const QString& text)
{
    return text.toUtf8().toStdString();
}

namespace {
const QStringList& sansFamilies()
{
    static const QStringList families{QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                                      QStringLiteral("Sans Serif")};
    return families;
}
} // namespace

// A size in pixels stays the same at any screen DPI, for layouts measured in pixels;
// tahomaPointFont scales with the DPI instead.
QFont tahomaFont(int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies(sansFamilies());
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

QFont tahomaPointFont(int pointSize, bool bold)
{
    QFont f;
    f.setFamilies(sansFamilies());
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

QFont monospaceFont(int pixelSize, const QString& family)
{
    QFont f;
    // Families are tried in order, so the caller's choice wins where it is installed; the style
    // hint helps only when none of them is.
    f.setFamilies({family, QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans Mono CJK SC"),
                   QStringLiteral("Monospace")});
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(pixelSize);
    return f;
}

// Unlike monospaceFont, the CJK families come before DejaVu Sans Mono: when the given family is
// missing, Latin and Chinese text can come from one font, which keeps columns aligned.
QFont cjkMonospaceFont(int pixelSize, const QString& family)
{
    QFont f;
    f.setFamilies({family, QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("WenQuanYi Zen Hei Mono"),
                   QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setPixelSize(pixelSize);
    return f;
}

void nameControl(QWidget* w, const QString& objectName, const QString& accessibleName)
{
    w->setObjectName(objectName);
    // The object name doubles as the accessible description, so assistive tools can read it as
    // well as code.
    w->setAccessibleDescription(objectName);
    if (!accessibleName.isEmpty())
        w->setAccessibleName(accessibleName);
}

QLabel* valueLabel(QWidget* parent, const QString& objectName, const QString& what)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(objectName);
    label->setAccessibleDescription(objectName + QStringLiteral(": ") + what);
    return label;
}

QLabel* notesLabel(QWidget* parent)
{
    QLabel* label = valueLabel(parent, QStringLiteral("Label_Notes"), QStringLiteral("读取情况"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// An empty text hides the label, so it takes no room in a layout.
void showNotes(QLabel* label, const QString& notes)
{
    label->setText(notes);
    label->setVisible(!notes.isEmpty());
}

void setTextColour(QWidget* w, const QColor& colour)
{
    // Replaces the widget's whole style sheet, so one set earlier is lost. name() gives #rrggbb,
    // which drops alpha.
    w->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

QLabel* captionFor(QWidget* parent, const QString& caption, QWidget* buddy)
{
    auto* label = new QLabel(caption, parent);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(buddy);
    return label;
}

QLineEdit* readOnlyEdit(QWidget* parent, const QString& objectName)
{
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    nameControl(edit, objectName);
    return edit;
}

// Qt reads "[*]" in a window title as the place of the modified mark. A file named "a[*].txt"
// becomes "a[*][*].txt" here and is shown under its real name.
QString literalTitle(const QString& text)
{
    QString out = text;
    // A doubled placeholder is shown as one literal "[*]".
    return out.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

void centerOnScreen(QWidget* w)
{
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Uses the current size, so size the widget before calling. A window not yet shown may have no
    // frame counted in.
    QRect frame = w->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    w->move(frame.topLeft());
}

void moveToScreenTopLeft(QWidget* w)
{
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The available area leaves out task bars and docks, so the title bar is not placed under one.
    w->move(screen->availableGeometry().topLeft());
}

void showModeless(QWidget* w)
{
    // Closing deletes the widget, so it must be made with new, and a pointer kept past that point
    // dangles.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
}

} // namespace vellumark
