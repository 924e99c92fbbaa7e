// Every window: named controls carry their name as accessible description,
// every edit has a caption buddy or an accessible name, every button says what
// it does, every label is read out as the text it shows, and Tab visits every
// control in the order of the layout.
#include <QAbstractButton>
#include <QAccessible>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <vector>
#include <memory>

#include "app/Unit_main.h"
#include "tests/support/AllWindows.h"
#include "tests/support/TestData.h"
#include "tests/support/UiTest.h"
#include "views/address/Unit_frm_ADDR.h"
#include "views/directories/Unit_frm_DIRCTORY.h"
#include "views/directories/Unit_frm_EXPORT.h"
#include "views/directories/Unit_frm_IMPORT.h"
#include "views/headers/Unit_frm_DOS.h"
#include "views/headers/Unit_frm_FILE_Machine.h"
#include "views/headers/Unit_frm_File_Chara.h"
#include "views/headers/Unit_frm_OPTIONAL_DllCharacteristics.h"
#include "views/headers/Unit_frm_OPTIONAL_Magic.h"
#include "views/headers/Unit_frm_OPTIONAL_Subsystem.h"
#include "views/headers/Unit_frm_PE.h"
#include "views/headers/Unit_frm_TimedateStamp.h"
#include "views/sections/Unit_frm_SECTION.h"
#include "views/sections/Unit_frm_Section_Chara.h"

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
        // A label that shows a value says in its description what it is; so
        // does a field's edit in the windows beyond the header views.
        const QString description = c->accessibleDescription();
        const bool valueLabel = qobject_cast<QLabel*>(c) && description.startsWith(name + QStringLiteral(": "));
        const bool describedField = description.startsWith(name + QStringLiteral(": "));
        EXPECT_TRUE(description == name || valueLabel || describedField)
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

// The controls Tab stops at, in the window's coordinates, before any scrolling.
QList<QWidget*> tabStops(QWidget* w)
{
    QList<QWidget*> out;
    for (QWidget* c : w->findChildren<QWidget*>())
        if ((c->focusPolicy() & Qt::TabFocus) && c->isVisibleTo(w) && c->isEnabled() && !c->focusProxy())
            out.push_back(c);
    return out;
}

// Tab from the first stop round to it again; every step must go down, or
// right along the same row, or up into a column right of the one it leaves.
void checkTabOrder(QWidget* w)
{
    const QList<QWidget*> stops = tabStops(w);
    ASSERT_FALSE(stops.isEmpty());
    QHash<QWidget*, QRect> at;
    for (QWidget* c : stops)
        at.insert(c, QRect(c->mapTo(w, QPoint(0, 0)), c->size()));
    QWidget* first = stops.first();
    for (QWidget* c : stops)
        if (at[c].top() < at[first].top() - 8 || (qAbs(at[c].top() - at[first].top()) <= 8 && at[c].left() < at[first].left()))
            first = c;
    first->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(w->focusWidget(), first);
    QList<QWidget*> visited{first};
    for (int i = 0; i <= stops.size(); ++i) {
        QTest::keyClick(w->focusWidget(), Qt::Key_Tab);
        QWidget* now = w->focusWidget();
        if (now == first)
            break;
        ASSERT_FALSE(visited.contains(now)) << "visited twice: " << now->objectName().toStdString();
        const QRect a = at.value(visited.last());
        const QRect b = at.value(now);
        const bool down = b.top() > a.top() + 8;
        const bool right = qAbs(b.top() - a.top()) <= 8 && b.left() > a.left();
        const bool nextColumn = b.left() > a.right();
        EXPECT_TRUE(down || right || nextColumn)
            << visited.last()->objectName().toStdString() << " -> " << now->objectName().toStdString();
        visited.push_back(now);
    }
    EXPECT_EQ(visited.size(), stops.size());
}

TEST_F(Accessibility, TabFollowsTheLayoutInEveryWindow)
{
    mem.replace(readTestData("hello64.dll"));
    for (const auto& [name, make] : allWindows(mem, sink)) {
        SCOPED_TRACE(name);
        QWidget* w = make();
        w->show();
        // The decoders' marks lie on a disabled panel and About has nothing to
        // press: no control takes the focus there.
        if (tabStops(w).isEmpty() && (w->findChild<QWidget*>(QStringLiteral("Panel1")) || qobject_cast<TFrm_About*>(w))) {
            w->close();
            continue;
        }
        checkTabOrder(w);
        w->close();
    }
    auto main = std::make_unique<TFrm_main>(sink);
    main->show();
    SCOPED_TRACE("TFrm_main");
    checkTabOrder(main.get());
}

} // namespace
