// The floor of start-up: a minimal Qt Widgets program that shows one empty
// window of the main window's size under the same style and style sheet.
#include <QApplication>
#include <QFile>
#include <QStyleFactory>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    QFile sheet(QStringLiteral(":/styles/SmokeyQuartzKamri.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    QWidget window;
    window.setFixedSize(594, 368);
    window.show();
    return app.exec();
}
