// A Qt generic plugin that times start-up: loaded into any Qt program by
// QT_QPA_GENERIC_PLUGINS=startupprobe, it prints the wall-clock time in
// nanoseconds once the first top-level widget has painted, then ends the
// program. The same probe serves the program and its floor.
#include <QApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>

namespace {

class Probe final : public QObject {
public:
    explicit Probe(QObject* parent) : QObject(parent) { QCoreApplication::instance()->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_done && event->type() == QEvent::Paint) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->isWindow()) {
                m_done = true;
                // After this paint and whatever it posted have run.
                QTimer::singleShot(0, [] {
                    const auto now = std::chrono::system_clock::now().time_since_epoch();
                    std::printf("first-paint-ns %lld\n",
                                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                    std::fflush(stdout);
                    QCoreApplication::exit(0);
                });
            }
        }
        return false;
    }

private:
    bool m_done = false;
};

class ProbePlugin final : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "startup_probe.json")
public:
    QObject* create(const QString& key, const QString&) override
    {
        return key.compare(QLatin1String("startupprobe"), Qt::CaseInsensitive) == 0 ? new Probe(this) : nullptr;
    }
};

} // namespace

#include "startup_probe.moc"
