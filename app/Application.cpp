#include "app/Application.h"

#include <QFile>
#include <QIcon>
#include <QStyleFactory>

namespace vellumark {

Application::Application(int& argc, char** argv, MessageSink& sink) : QApplication(argc, argv), m_sink(sink)
{
    // Settings land in the user's configuration folder as Vellumark/Vellumark.conf.
    setOrganizationName(QStringLiteral("Vellumark"));
    setApplicationName(QStringLiteral("Vellumark"));
    setApplicationVersion(QStringLiteral("2.1"));
    // The launcher's name and icon, so desktops match windows to it.
    setDesktopFileName(QStringLiteral("vellumark"));
    setWindowIcon(QIcon(QStringLiteral(":/images/vellumark.png")));
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        m_sink.errorReport(e.what());
    } catch (...) {
        m_sink.errorReport("Unknown error");
    }
    return false;
}

void Application::applyStyle()
{
    // "Smokey Quartz Kamri": Fusion as the base, coloured by the stored sheet.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        setStyle(fusion);
    // Under a style sheet Qt otherwise stops passing a window's font down:
    // the controls on its panels and everything in a scroll area would show
    // the default font instead of the one the window sets.
    setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    QFile sheet(QStringLiteral(":/styles/SmokeyQuartzKamri.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

} // namespace vellumark
