/*
 * Builds the About window at fixed pixel positions inside one panel, with the text on the left and
 * two pictures on the right. Label3 serves as a link: an event filter sees the left button
 * released on it and passes the click to Label3Click, which hands the home page to the replaceable
 * openUrl.
 */
#include "app/Unit_frm_About.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

#include "widgets/UiCommon.h"

namespace vellumark {

namespace {
QLabel* aboutLabel(QWidget* parent, const QString& name, const QString& text, int y)
{
    auto* l = new QLabel(text, parent);
    // Keeps Qt from guessing that a text is rich text and reading markup in it.
    l->setTextFormat(Qt::PlainText);
    l->setFont(tahomaFont(13, true));
    l->setGeometry(16, y, 300, 24);
    nameControl(l, name);
    return l;
}

QLabel* picture(QWidget* parent, const QString& name, const QString& resource, int x, const QString& what)
{
    auto* p = new QLabel(parent);
    p->setPixmap(QPixmap(resource));
    // Stretches the picture to the label's 180 by 180 whatever its own size; the proportions are
    // not kept.
    p->setScaledContents(true);
    p->setGeometry(x, 110, 180, 180);
    nameControl(p, name, what);
    return p;
}
} // namespace

TFrm_About::TFrm_About(MessageSink& sink) : FormWindow(sink)
{
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(529, 316);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Panel1 = new QFrame(this);
    nameControl(Panel1, QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setGeometry(0, 0, 529, 316);

    Label1 = aboutLabel(Panel1, QStringLiteral("Label1"), QStringLiteral("Vellumark 作品（欢迎交流）"), 16);
    Label2 = aboutLabel(Panel1, QStringLiteral("Label2"), QStringLiteral("联系：Vellumark 项目组"), 120);
    Label3 = aboutLabel(Panel1, QStringLiteral("Label3"), QStringLiteral("访问我的博客"), 170);
    Label3->setCursor(Qt::PointingHandCursor);
    Label3->setAccessibleName(QStringLiteral("访问我的博客"));
    Label4 = aboutLabel(Panel1, QStringLiteral("Label4"), QStringLiteral("版本：2.1"), 220);
    // From x = 16 a width of 140 ends at 156, just before the first picture at 160. Label1 keeps
    // its 300 because it lies above the pictures.
    for (QLabel* l : {Label2, Label3, Label4})
        l->setFixedWidth(140);
    // The contact line wraps within the column left of the pictures.
    Label2->setWordWrap(true);
    Label2->setGeometry(16, 110, 140, 44);
    Image1 = picture(Panel1, QStringLiteral("Image1"), QStringLiteral(":/images/about1.png"), 160, QStringLiteral("Vellumark 图标"));
    Image2 = picture(Panel1, QStringLiteral("Image2"), QStringLiteral(":/images/about2.png"), 345, QStringLiteral("Vellumark 图案"));
    Image1->setGeometry(160, 110, 180, 180);
    Image2->setGeometry(345, 110, 180, 180);

    openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // A plain label has no clicked signal, hence the filter.
    Label3->installEventFilter(this);
}

bool TFrm_About::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        guarded([this] { Label3Click(); });
        // The release is used up here; other events go on to the base class.
        return true;
    }
    return FormWindow::eventFilter(watched, event);
}

void TFrm_About::Label3Click()
{
    openUrl(QUrl(QStringLiteral(VELLUMARK_HOMEPAGE_URL)));
}

} // namespace vellumark
