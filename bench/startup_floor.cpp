// The floor of start-up: a minimal Qt Widgets program that shows one empty
// window of the main window's size under the same style and style sheet.
// Built a second time with VELLUMARK_FLOOR_CAPTIONS, the window also shows
// the main window's captions in one label in the main window's font.
#include <QApplication>
#include <QFile>
#include <QStyleFactory>
#include <QWidget>

#ifdef VELLUMARK_FLOOR_CAPTIONS
#include <QLabel>

#include "widgets/UiCommon.h"
#endif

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
#ifdef VELLUMARK_FLOOR_CAPTIONS
    window.setFont(vellumark::tahomaPointFont(8));
    auto* captions = new QLabel(QStringLiteral("打开文件 DOS头信息 PE头信息 节表信息 数据目录表 地址计算 关于"), &window);
    captions->setGeometry(8, 8, 578, 25);
#endif
    window.show();
    return app.exec();
}
