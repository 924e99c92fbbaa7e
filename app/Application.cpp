#include "app/Application.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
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
    setWindowIcon(windowIcon());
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

QIcon windowIcon()
{
    QIcon icon;
    // Written by scripts/make_window_icons.py from packaging/vellumark.png.
    for (const int size : {16, 24, 32, 48, 64}) {
        QFile file(QStringLiteral(":/images/vellumark-%1.rgba").arg(size));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray pixels = file.readAll();
        if (pixels.size() != qsizetype{size} * size * 4)
            continue;
        const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), size, size, size * 4,
                           QImage::Format_RGBA8888);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace vellumark
