// Every window: named controls carry their name as accessible description,
// every edit has a caption buddy or an accessible name, every button says what it does,
// and Tab visits every control in the order of the layout.
#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <vector>
#include <functional>
#include <memory>

#include "app/Unit_frm_About.h"
#include "app/Unit_main.h"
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

void checkWindow(QWidget* w)
{
    const auto children = w->findChildren<QWidget*>();
    for (QWidget* c : children) {
        const QString name = c->objectName();
        if (name.isEmpty() || !ours(c))
            continue;
        EXPECT_EQ(c->accessibleDescription(), name) << name.toStdString();
    }
    QSet<const QWidget*> buddied;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->buddy())
            buddied.insert(l->buddy());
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
    const std::pair<const char*, std::function<QWidget*()>> windows[] = {
        {"Tfrm_DOS", [&] { return new Tfrm_DOS(mem, sink); }},
        {"TFrm_PE", [&] { return new TFrm_PE(mem, sink); }},
        {"TFrm_SECTION", [&] { return new TFrm_SECTION(mem, sink); }},
        {"TFrm_Addr", [&] { return new TFrm_Addr(mem, sink); }},
        {"Tfrm_Machine", [&] { return new Tfrm_Machine(mem, sink); }},
        {"Tfrm_Characteristics", [&] { return new Tfrm_Characteristics(mem, sink); }},
        {"TFrm_Magic", [&] { return new TFrm_Magic(mem, sink); }},
        {"Tfrm_Subsystem", [&] { return new Tfrm_Subsystem(mem, sink); }},
        {"Tfrm_DllCharacteristics", [&] { return new Tfrm_DllCharacteristics(mem, sink); }},
        {"Tfrm_TimedateStamp", [&] { return new Tfrm_TimedateStamp(sink); }},
        {"TFrm_Section_Chara", [&] { return new TFrm_Section_Chara(sink); }},
        {"TFrm_About", [&] { return new TFrm_About(sink); }},
    };
    for (const auto& [name, make] : windows) {
        SCOPED_TRACE(name);
        QWidget* w = make();
        w->show();
        checkWindow(w);
        w->close();
    }
    auto main = std::make_unique<TFrm_main>(sink);
    main->show();
    SCOPED_TRACE("TFrm_main");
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
    const std::pair<const char*, std::function<QWidget*()>> windows[] = {
        {"Tfrm_DOS", [&] { return new Tfrm_DOS(mem, sink); }},
        {"TFrm_PE", [&] { return new TFrm_PE(mem, sink); }},
        {"TFrm_SECTION", [&] { return new TFrm_SECTION(mem, sink); }},
        {"TFrm_Addr", [&] { return new TFrm_Addr(mem, sink); }},
        {"Tfrm_DIRCTORY", [&] { return new Tfrm_DIRCTORY(mem, sink); }},
        {"Tfrm_IMPORT", [&] { return new Tfrm_IMPORT(mem, sink); }},
        {"Tfrm_EXPORT", [&] { return new Tfrm_EXPORT(mem, sink); }},
        {"Tfrm_TimedateStamp", [&] { return new Tfrm_TimedateStamp(sink); }},
    };
    for (const auto& [name, make] : windows) {
        SCOPED_TRACE(name);
        QWidget* w = make();
        w->show();
        checkTabOrder(w);
        w->close();
    }
    auto main = std::make_unique<TFrm_main>(sink);
    main->show();
    SCOPED_TRACE("TFrm_main");
    checkTabOrder(main.get());
}

} // namespace
