#include "app/Application.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QResource>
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
    setWindowIcon(launcherIcon());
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

QIcon launcherIcon()
{
    QIcon icon;
    // Written by scripts/make_window_icons.py from packaging/vellumark.png.
    // Largest first: the X11 icon property lists them in this order, and
    // some readers take the first as the icon.
    for (const int size : {256, 128, 64, 48, 32, 24, 16}) {
        const QResource pixels(QStringLiteral(":/images/vellumark-%1.rgba").arg(size));
        if (!pixels.isValid() || pixels.compressionAlgorithm() != QResource::NoCompression
            || pixels.size() != qint64{size} * size * 4)
            continue;
        // The bytes stay in the binary for the program's life: the image and
        // its pixmap share them.
        const QImage image(pixels.data(), size, size, size * 4, QImage::Format_RGBA8888_Premultiplied);
        icon.addPixmap(QPixmap::fromImage(image, Qt::NoFormatConversion));
    }
    return icon;
}

} // namespace vellumark
