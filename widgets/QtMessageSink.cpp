/*
 * Shows the core's plain messages and error reports as modal boxes that differ only in their icon;
 * each call returns once the user has closed the box.
 */
#include "widgets/QtMessageSink.h"

#include <QApplication>
#include <QMessageBox>

#include "widgets/UiCommon.h"

namespace vellumark {

namespace {
void showBox(QMessageBox::Icon icon, const QString& title, const std::string& text)
{
    QMessageBox box(icon, title, fromCore(text), QMessageBox::Ok);
    // Texts may come from the file: never interpret them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // Sized first, because centerOnScreen works from the size the box has at that moment.
    box.adjustSize();
    centerOnScreen(&box);
    box.exec();
}
} // namespace

void QtMessageSink::message(const std::string& text)
{
    showBox(QMessageBox::NoIcon, QApplication::applicationName(), text);
}

void QtMessageSink::errorReport(const std::string& text)
{
    showBox(QMessageBox::Critical, QApplication::applicationName(), text);
}

} // namespace vellumark
