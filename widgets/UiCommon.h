#pragma once
// Small helpers every window shares: hex text, fonts, control naming, placement.

#include <QFont>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class QColor;
class QLabel;
class QLineEdit;
class QWidget;

namespace vellumark {

// formatHex as a QString.
QString hexText(std::uint64_t value, int minDigits);
// Text the core produced (UTF-8).
QString fromCore(const std::string& text);
// Lines from the core as one text, a line each.
QString joinedLines(const std::vector<std::string>& lines);
// Text typed by the user, for the core's hex parser.
std::string toCore(const QString& text);

// The named family first, then fallbacks that render Chinese on a stock Linux desktop.
QFont tahomaFont(int pixelSize, bool bold = false);
QFont tahomaPointFont(int pointSize, bool bold = false);
QFont monospaceFont(int pixelSize, const QString& family = QStringLiteral("Consolas"));
// The named fixed-pitch family first, then monospace faces that also hold Chinese.
QFont cjkMonospaceFont(int pixelSize, const QString& family);

// The control's name as object name and accessible description; an accessible
// name for controls that have no caption of their own. Not for a label that
// shows text: a label's accessible name replaces its text (see valueLabel).
void nameControl(QWidget* w, const QString& objectName, const QString& accessibleName = QString());

// A plain-text label that shows a value. It has no accessible name, so that
// assistive technology reads the value itself; its description is
// "objectName: what", saying what the value is.
QLabel* valueLabel(QWidget* parent, const QString& objectName, const QString& what);

// The label in which a window beyond the header views says what it could not
// read: plain text, wrapped, selectable, "Label_Notes" by name.
QLabel* notesLabel(QWidget* parent);
// Shows the notes in a notes label, hidden while there are none.
void showNotes(QLabel* label, const QString& notes);

// A text colour that holds under the application's style sheet, which
// overrides any colour set through a palette.
void setTextColour(QWidget* w, const QColor& colour);

// A caption label that is the buddy of its edit.
QLabel* captionFor(QWidget* parent, const QString& caption, QWidget* buddy);
// A read-only single-line edit named after its field.
QLineEdit* readOnlyEdit(QWidget* parent, const QString& objectName);

// A window title that shows text from outside (a path) as it is: Qt takes
// "[*]" for the modified-document placeholder and drops it.
QString literalTitle(const QString& text);

void centerOnScreen(QWidget* w);
// The window's frame at the top-left corner of the screen's available area.
void moveToScreenTopLeft(QWidget* w);
// A window owned by no other, deleted when closed, shown modelessly.
void showModeless(QWidget* w);

} // namespace vellumark
