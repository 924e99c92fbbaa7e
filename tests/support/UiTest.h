#pragma once
// Fixture for window tests: a recording sink, an image buffer, and a teardown
// that closes every window and checks that none leaked.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QSettings>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include "core/image/ByteView.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/RecordingSink.h"
#include "widgets/ListingView.h"

namespace vellumark::test {

// Where the application object sends errors that no handler caught.
extern RecordingSink* g_applicationSink;

class UiTest : public ::testing::Test {
protected:
    // Every test starts without remembered settings.
    UiTest()
    {
        g_applicationSink = &sink;
        QSettings().clear();
    }
    ~UiTest() override { g_applicationSink = nullptr; }

    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            ADD_FAILURE() << "window left open: " << w->metaObject()->className() << " "
                          << w->objectName().toStdString();
        for (QWidget* w : QApplication::topLevelWidgets())
            delete w;
    }

    void load(const PeBuilder& b) { mem.replace(b.build()); }

    // Text of the named edit inside w; fails the test when there is none.
    static QString editText(QWidget* w, const char* name)
    {
        auto* e = w->findChild<QLineEdit*>(QString::fromLatin1(name));
        EXPECT_NE(e, nullptr) << name;
        return e ? e->text() : QString();
    }

    // Every line a listing shows, in order.
    static QStringList listingLines(const ListingView* listing)
    {
        QStringList out;
        for (int i = 0; i < listing->lineCount(); ++i)
            out << listing->lineText(i);
        return out;
    }

    // Top-level windows of class T that are visible.
    template <class T>
    static QList<T*> windowsOf()
    {
        QList<T*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
                out.push_back(t);
        return out;
    }

    ImageBuffer mem;
    RecordingSink sink;
};

} // namespace vellumark::test
