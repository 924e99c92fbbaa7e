// Every window: named controls carry their name as accessible description,
// every edit has a caption buddy or an accessible name, every button says what
// it does, and every label is read out as the text it shows.
#include <QAbstractButton>
#include <QAccessible>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <memory>

#include "app/Unit_main.h"
#include "tests/support/AllWindows.h"
#include "tests/support/TestData.h"
#include "tests/support/UiTest.h"

using namespace vellumark;
using namespace vellumark::test;

namespace {

class Accessibility : public UiTest {};

// Our own controls: not the toolkit's internals, nor the file dialog's.
bool ours(const QWidget* c)
{
    if (c->objectName().startsWith(QStringLiteral("qt_")))
        return false;
    for (const QWidget* p = c->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QFileDialog*>(p))
            return false;
    return true;
}

QString accessibleName(QWidget* w)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no accessible interface>");
}

void checkWindow(QWidget* w)
{
    const auto children = w->findChildren<QWidget*>();
    for (QWidget* c : children) {
        const QString name = c->objectName();
        if (name.isEmpty() || !ours(c))
            continue;
        // A label that shows a value says in its description what it is.
        const QString description = c->accessibleDescription();
        const bool valueLabel = qobject_cast<QLabel*>(c) && description.startsWith(name + QStringLiteral(": "));
        EXPECT_TRUE(description == name || valueLabel)
            << name.toStdString() << " described as " << description.toStdString();
    }
    QSet<const QWidget*> buddied;
    for (QLabel* l : w->findChildren<QLabel*>()) {
        if (l->buddy())
            buddied.insert(l->buddy());
        // What a label shows is what assistive technology reads.
        if (ours(l) && !l->text().isEmpty()) {
            EXPECT_EQ(accessibleName(l), l->text()) << "label " << l->objectName().toStdString();
        }
    }
    for (QLineEdit* e : w->findChildren<QLineEdit*>()) {
        if (!ours(e))
            continue;
        EXPECT_TRUE(buddied.contains(e) || !e->accessibleName().isEmpty())
            << "edit without caption or accessible name: " << e->objectName().toStdString();
    }
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        if (!ours(b))
            continue;
        const QString text = b->text().trimmed();
        const bool saysWhat = !b->accessibleName().isEmpty() || (!text.isEmpty() && text != QStringLiteral("？"));
        EXPECT_TRUE(saysWhat) << "button without a name: " << b->objectName().toStdString();
        if (text == QStringLiteral("？")) {
            EXPECT_FALSE(b->accessibleName().isEmpty()) << b->objectName().toStdString();
        }
    }
}

TEST_F(Accessibility, EveryWindowNamesItsControls)
{
    PeBuilder b;
    b.section(".text", 0x1000, 0x100, 0x400, 0x200);
    load(b);
    for (const auto& [name, make] : allWindows(mem, sink)) {
        SCOPED_TRACE(name);
        QWidget* w = make();
        w->show();
        checkWindow(w);
        w->close();
    }
    // The main window before and after a load: its summary lines show values.
    auto main = std::make_unique<TFrm_main>(sink);
    main->show();
    SCOPED_TRACE("TFrm_main");
    checkWindow(main.get());
    main->runOpenDialog = [](QFileDialog&) { return std::optional<QString>(QString::fromStdString(testDataPath("hello32.exe"))); };
    main->SpeedButton1Click();
    ASSERT_FALSE(main->Label6->text().isEmpty());
    checkWindow(main.get());
}

} // namespace
