// A throwaway drag source for the desktop test: a small window at the screen's
// top left that starts a drag of the files named on its command line when the
// mouse is pressed in it, as a file manager would.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextStream>
#include <QUrl>
#include <QWidget>

namespace {
class DragSource final : public QWidget {
public:
    explicit DragSource(QList<QUrl> urls) : m_urls(std::move(urls)) {}

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* mime = new QMimeData;
        mime->setUrls(m_urls);
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        QTextStream(stdout) << "drop " << (done == Qt::IgnoreAction ? "refused" : "accepted") << Qt::endl;
    }

private:
    QList<QUrl> m_urls;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (const QString& path : app.arguments().mid(1))
        urls.push_back(QUrl::fromLocalFile(path));
    DragSource source(urls);
    source.setWindowTitle(QStringLiteral("vellumark-drag-source"));
    source.setGeometry(20, 40, 160, 120);
    source.show();
    return app.exec();
}
