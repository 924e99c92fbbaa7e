// The listing widget every long listing uses: copying, selecting, editing,
// accessibility, decoding and sideways scrolling.
#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "tests/support/UiTest.h"
#include "widgets/ListingFind.h"
#include "widgets/ListingView.h"

namespace vellumark::test {
namespace {

// Returned as a const Listing, so a view that shares it has no way to add or change lines.
std::shared_ptr<const Listing> linesOf(std::initializer_list<std::string> lines)
{
    auto out = std::make_shared<TextLines>();
    for (const std::string& l : lines)
        out->add(l);
    return out;
}

class ListingViewTest : public UiTest {
protected:
    // Gives a view that is shown, active and focused, which the key tests need. The view has no
    // parent; with WA_DeleteOnClose, closing it frees it.
    ListingView* makeView(std::shared_ptr<const Listing> lines)
    {
        auto* view = new ListingView;
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->resize(300, 200);
        view->setListing(std::move(lines));
        view->show();
        // Shortcuts answer in the active window only.
        view->activateWindow();
        // EXPECT and not ASSERT, because a function that returns a value can't use the fatal form.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view));
        view->setFocus();
        // Text left by an earlier test could otherwise make a copy that did nothing look right.
        QGuiApplication::clipboard()->clear();
        return view;
    }

    // Adds the row to what is selected and leaves the current row alone. Call clearSelection first
    // when only the new rows should count.
    static void selectRow(ListingView* view, int row)
    {
        view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::Select);
    }

    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }
};

TEST_F(ListingViewTest, CtrlCCopiesTheSelectedLinesInRowOrder)
{
    ListingView* view = makeView(linesOf({"zero", "one", "two", "three", "four"}));
    // Selected bottom first: the copy still follows the rows.
    selectRow(view, 3);
    selectRow(view, 1);
    selectRow(view, 2);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), QStringLiteral("one\ntwo\nthree"));

    // Without this the three rows from above would be copied too. Rows that don't touch are joined
    // directly, with nothing for the gap between them.
    view->clearSelection();
    selectRow(view, 4);
    selectRow(view, 0);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), QStringLiteral("zero\nfour"));
}

TEST_F(ListingViewTest, CtrlASelectsEveryLine)
{
    ListingView* view = makeView(linesOf({"a", "", "c  "}));
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    // No line break follows the last line in the copied text.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    // An empty line and trailing blanks are copied as they are.
    EXPECT_EQ(clipboardText(), QStringLiteral("a\n\nc  "));
}

TEST_F(ListingViewTest, ContextMenuSelectsAllAndCopies)
{
    ListingView* view = makeView(linesOf({"first", "second"}));
    // With this policy Qt builds the context menu from the view's actions, so triggering an action
    // here is the same as choosing the menu item.
    EXPECT_EQ(view->contextMenuPolicy(), Qt::ActionsContextMenu);
    const QList<QAction*> actions = view->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("复制"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("全选"));

    // Select all comes second in the menu but has to run first, or there would be nothing to copy.
    actions[1]->trigger();
    actions[0]->trigger();
    EXPECT_EQ(clipboardText(), QStringLiteral("first\nsecond"));

    view->clearSelection();
    selectRow(view, 1);
    actions[0]->trigger();
    EXPECT_EQ(clipboardText(), QStringLiteral("second"));
}

TEST_F(ListingViewTest, EachLineIsAnAccessibleItemWithItsText)
{
    ListingView* view = makeView(linesOf({"00001010              (3)", "00001000              (0)"}));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(iface, nullptr);
    QAccessibleTableInterface* table = iface->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 2);
    QAccessibleInterface* cell = table->cellAt(1, 0);
    ASSERT_NE(cell, nullptr);
    // A screen reader gets the whole line as the cell's name, with its runs of blanks kept.
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("00001000              (0)"));
}

TEST_F(ListingViewTest, TypedTextReplacesOnlyTheShownLine)
{
    // The test keeps its own pointer to the listing so that it can look at the source lines after
    // the edit.
    auto lines = linesOf({"keep", "old text", "keep too"});
    ListingView* view = makeView(lines);

    // Read-only by default: F2 opens no editor (line editors live in the
    // viewport; the find field does not).
    view->setCurrentIndex(view->model()->index(1, 0));
    QTest::keyClick(view, Qt::Key_F2);
    EXPECT_EQ(view->viewport()->findChild<QLineEdit*>(), nullptr);

    // The same key on the same row now opens an editor, so the switch alone makes the difference.
    view->setLinesEditable(true);
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = view->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Selecting all makes the typed text replace the old line, whatever the editor had selected
    // when it opened.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("typed 1"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits through a queued call.
    QCoreApplication::processEvents();

    EXPECT_EQ(view->lineText(0), QStringLiteral("keep"));
    EXPECT_EQ(view->lineText(1), QStringLiteral("typed 1"));
    EXPECT_EQ(view->lineText(2), QStringLiteral("keep too"));
    // The edit is held by the view. The listing it shows is const and still has the old line.
    EXPECT_EQ(lines->line(1), "old text");

    // A new listing forgets what was typed.
    view->setListing(linesOf({"x", "y"}));
    // Checked on row 1 because that row was edited: an edit kept by row number would still show
    // "typed 1" here.
    EXPECT_EQ(view->lineText(1), QStringLiteral("y"));
}

TEST_F(ListingViewTest, NamesFromTheFileAreDecodedWithTheLocaleCodePage)
{
    // The locale's 8-bit encoding is UTF-8 here; the bytes are a name as stored in the file.
    ListingView* view = makeView(linesOf({"kernel32_\xE4\xB8\xAD.dll", "<b>tag</b>"}));
    // The three bytes E4 B8 AD are one character in UTF-8, so the name is decoded as a whole and
    // not byte by byte. Tags in the other line stay plain characters.
    EXPECT_EQ(view->lineText(0), QStringLiteral("kernel32_中.dll"));
    EXPECT_EQ(view->lineText(1), QStringLiteral("<b>tag</b>"));
}

TEST_F(ListingViewTest, FindSelectsAndScrollsToTheNextMatchingLine)
{
    auto lines = std::make_shared<TextLines>();
    // Rows 10 and 4000 hold the same word in different case and row 4500 another. They are more
    // than a screen apart, so reaching one from another needs scrolling.
    for (int i = 0; i < 5000; ++i)
        lines->add(i == 10 ? "00001010      0001      GetTickCount"
                   : i == 4000 ? "0000FA00      0002      gettickcount64"
                   : i == 4500 ? "00011940      0003      Sleep"
                               : "0000" + std::to_string(1000 + i) + "      0000      other");
    ListingView* view = makeView(lines);
    // The find field is a child of the view from the start and stays hidden until it is asked for.
    auto* find = view->findChild<ListingFind*>();
    ASSERT_NE(find, nullptr);
    EXPECT_FALSE(find->isVisible());
    // Gives -1 unless exactly one row is selected, so a search that adds to the selection fails as
    // surely as one that finds nothing.
    const auto selectedRow = [&] {
        const QModelIndexList rows = view->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().row() : -1;
    };
    // True when any part of the row lies in the viewport; a row cut by the edge counts.
    const auto shown = [&](int row) {
        return view->viewport()->rect().intersects(view->visualRect(view->model()->index(row, 0)));
    };

    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(find->isVisible());
    ASSERT_TRUE(find->field()->hasFocus());
    auto* caption = find->findChild<QLabel*>();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("查找"));

    // Each step: the key, then the row selected and scrolled into view.
    // Case is ignored; the search wraps at both ends.
    struct Step {
        const char* what;
        std::function<void()> press;
        int row;
    };
    QLineEdit* field = find->field();
    // Only rows 10 and 4000 match "tickcount", so each step swings between them. Typing must stay
    // on a row that still matches: if every letter moved on, the nine letters would jump back and
    // forth. "sleepzz" matches nothing, and the selection stays at 4500.
    const Step steps[] = {
        {"typing", [&] { QTest::keyClicks(field, QStringLiteral("tickcount")); }, 10},
        {"F3", [&] { QTest::keyClick(field, Qt::Key_F3); }, 4000},
        {"F3 wraps", [&] { QTest::keyClick(field, Qt::Key_F3); }, 10},
        {"Shift+F3 wraps back", [&] { QTest::keyClick(field, Qt::Key_F3, Qt::ShiftModifier); }, 4000},
        {"Enter", [&] { QTest::keyClick(field, Qt::Key_Return); }, 10},
        {"Shift+Enter", [&] { QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier); }, 4000},
        {"new text", [&] { field->clear(); QTest::keyClicks(field, QStringLiteral("sleep")); }, 4500},
        {"no match keeps the row", [&] { QTest::keyClicks(field, QStringLiteral("zz")); }, 4500},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.press();
        EXPECT_EQ(selectedRow(), step.row);
        EXPECT_TRUE(shown(step.row));
    }

    // Escape closes the field; F3 from the list goes on with the last text.
    field->setText(QStringLiteral("GETTICK"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(find->isVisible());
    EXPECT_TRUE(view->hasFocus());
    QTest::keyClick(view, Qt::Key_F3);
    EXPECT_EQ(selectedRow(), 10);
    // With a text to look for, F3 searches without opening the field again.
    EXPECT_FALSE(find->isVisible());

    // Finding changes no line.
    EXPECT_EQ(view->lineCount(), 5000);
    EXPECT_EQ(view->lineText(4000), QStringLiteral("0000FA00      0002      gettickcount64"));
}

TEST_F(ListingViewTest, F3BeforeAnyTextOpensTheField)
{
    ListingView* view = makeView(linesOf({"a", "b"}));
    auto* find = view->findChild<ListingFind*>();
    ASSERT_NE(find, nullptr);
    QTest::keyClick(view, Qt::Key_F3);
    EXPECT_TRUE(find->isVisible());
    // With nothing to look for, F3 asks for a text and selects no row.
    EXPECT_TRUE(view->selectionModel()->selectedRows().isEmpty());
}

TEST_F(ListingViewTest, ALongLineInTheMiddleScrollsSideways)
{
    ListingView* view = makeView(linesOf({"short", std::string(400, 'W'), "short"}));
    // Lets pending layout run, since the scroll bar's range may not be set until then.
    QCoreApplication::processEvents();
    // The wide line is neither first nor last, so a width taken from the ends alone would leave
    // nothing to scroll.
    EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);

    view->clearListing();
    EXPECT_EQ(view->lineCount(), 0);
    EXPECT_EQ(view->selectedText(), QString());
}

// Lines made on demand are not all made to find the widest: a listing that
// knows its longest line, far from both ends, still scrolls sideways to it.
TEST_F(ListingViewTest, AListingThatKnowsItsLongestLineIsAsWideAsIt)
{
    // A thousand lines made when asked for, with a single wide one at 500. longestLine returns
    // that line's index and not its length.
    class OnDemand final : public Listing {
    public:
        std::size_t size() const override { return 1000; }
        std::string line(std::size_t i) const override { return i == 500 ? std::string(400, 'W') : "short"; }
        std::size_t longestLine() const override { return 500; }
    };
    ListingView* view = makeView(std::make_shared<const OnDemand>());
    QCoreApplication::processEvents();
    EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);
}

} // namespace
} // namespace vellumark::test

namespace vellumark::test {
namespace {

// Sends a wheel turn to the viewport, the widget that gets wheel events in a scroll area. Delta is
// in Qt's units of 120 for one notch; the pixel delta stays empty, as with an ordinary mouse.
void ctrlWheel(ListingView* view, int delta, Qt::KeyboardModifiers mods = Qt::ControlModifier)
{
    const QPointF at(20, 20);
    QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
}

// Zoom keys and the Ctrl wheel scale the window's font in steps of 10 %,
// between 50 % and 300 %; Ctrl+0 gives back exactly the font the window set.
TEST_F(ListingViewTest, ZoomScalesTheDesignedFont)
{
    std::shared_ptr<TextLines> lines = std::make_shared<TextLines>();
    for (int i = 0; i < 100; ++i)
        lines->add("00401000      3000      line " + std::to_string(i));
    ListingView* view = makeView(lines);
    QFont designed(QStringLiteral("Consolas"));
    // A size in pixels keeps the numbers below independent of the screen's resolution.
    designed.setPixelSize(13);
    view->setFont(designed);
    QCoreApplication::processEvents();
    // Measured before any zoom, to compare with the rows after zooming in.
    const int designedRowHeight = view->visualRect(view->model()->index(0, 0)).height();

    struct Step {
        const char* name;
        std::function<void()> act;
        int pixelSize;
    };
    // Sizes are worked out from the designed 13 pixels and then rounded: 14.3 gives 14, 15.6 gives
    // 16, 16.9 gives 17. Scaling the last rounded size would go wrong at once, as 14 * 1.1 is
    // 15.4. The half notches must add up between events. The limits are 13 * 3 = 39 and 6.5,
    // rounded to 7; 30 and 40 repeats overshoot the 20 and 25 steps needed to reach them.
    const Step steps[] = {
        {"Ctrl++", [&] { QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier); }, 14},
        {"Ctrl+Shift+= (\"+\" on a US keyboard)",
         [&] { QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier); }, 16},
        {"Ctrl+=", [&] { QTest::keyClick(view, Qt::Key_Equal, Qt::ControlModifier); }, 17},
        {"Ctrl+- on the keypad", [&] { QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier); }, 16},
        {"Ctrl+-", [&] { QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier); }, 14},
        {"Ctrl+0", [&] { QTest::keyClick(view, Qt::Key_0, Qt::ControlModifier); }, 13},
        {"Ctrl+wheel one notch up", [&] { ctrlWheel(view, 120); }, 14},
        {"two half notches make one", [&] { ctrlWheel(view, 60); ctrlWheel(view, 60); }, 16},
        {"Ctrl+wheel down", [&] { ctrlWheel(view, -240); }, 13},
        {"the wheel alone scrolls", [&] { ctrlWheel(view, -120, Qt::NoModifier); }, 13},
        {"Alt+Ctrl+= is not a zoom key",
         [&] { QTest::keyClick(view, Qt::Key_Equal, Qt::ControlModifier | Qt::AltModifier); }, 13},
        {"at most 300 %", [&] { for (int i = 0; i < 30; ++i) view->zoomIn(); }, 39},
        {"at least 50 %", [&] { for (int i = 0; i < 40; ++i) QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier); }, 7},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(view->font().pixelSize(), step.pixelSize);
        // Zoom changes the size only and must keep the family.
        EXPECT_EQ(view->font().family(), designed.family());
    }
    // Starts from the lowest zoom, where 7 pixels has lost the exact size, so the equal font has
    // to come from a stored copy and not from scaling back.
    QTest::keyClick(view, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(view->font(), designed);
    EXPECT_EQ(view->zoomStep(), 0);

    // The rows grow with the font, and the lines stay the same.
    view->zoomIn();
    view->zoomIn();
    view->zoomIn();
    // Row positions are recomputed when events are handled, so this comes before measuring.
    QCoreApplication::processEvents();
    EXPECT_GT(view->visualRect(view->model()->index(0, 0)).height(), designedRowHeight);
    EXPECT_EQ(view->lineText(99), QStringLiteral("00401000      3000      line 99"));
    EXPECT_EQ(view->lineCount(), 100);
}

// A view that inherits its font inherits it again after Ctrl+0, and follows
// its window's font from then on.
TEST_F(ListingViewTest, ResetZoomGivesBackAnInheritedFont)
{
    QWidget window;
    QFont windowFont = window.font();
    windowFont.setPointSize(9);
    window.setFont(windowFont);
    // The window owns the view and passes its font down to it as long as the view has set none of
    // its own.
    auto* view = new ListingView(&window);
    view->zoomIn();
    EXPECT_GT(view->font().pointSizeF(), 9.0);
    view->resetZoom();
    // Qt sets this attribute when a widget is given its own font. Putting back a copy of the old
    // font would leave it set, and the change to 12 points below wouldn't reach the view.
    EXPECT_FALSE(view->testAttribute(Qt::WA_SetFont));
    windowFont.setPointSize(12);
    window.setFont(windowFont);
    EXPECT_EQ(view->font().pointSize(), 12);
}

} // namespace
} // namespace vellumark::test
