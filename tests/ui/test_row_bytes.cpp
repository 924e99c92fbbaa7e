// "在十六进制视图中显示" on the rows of the listing windows: each asks for
// the bytes of the structure on the row picked, or says in its own text
// that they are not in the file.
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QToolTip>
#include <QTreeView>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "tests/support/RowImages.h"
#include "tests/support/UiTest.h"
#include "views/directories/Unit_frm_BASERELOC.h"
#include "views/directories/Unit_frm_BOUND_IMPORT.h"
#include "views/directories/Unit_frm_DELAY_IMPORT.h"
#include "views/directories/Unit_frm_EXPORT.h"
#include "views/directories/Unit_frm_IAT.h"
#include "views/directories/Unit_frm_IMPORT.h"
#include "views/directories/Unit_frm_SECURITY.h"
#include "views/resources/Unit_frm_RESOURCE.h"
#include "views/runtime/Unit_frm_DEBUG.h"
#include "views/runtime/Unit_frm_EXCEPTION.h"
#include "views/signature/Unit_frm_SIGNATURE.h"
#include "widgets/ListingView.h"
#include "widgets/ViewRequests.h"

namespace vellumark::test {
namespace {

using K = PeBuilder::Kind;
using Range = std::pair<std::uint64_t, std::uint64_t>;

// A window open on the image, the view whose rows offer the item, and where
// the window says what is not in the file (null: a tool tip over the row).
struct Opened {
    QWidget* window;
    QAbstractItemView* view;
    QLabel* notes;
};

// One row of the table drives one pass of the test: build an image of this kind, open the window,
// pick the row, trigger the item, then compare what was asked for or said.
struct Case {
    const char* name;
    K kind;
    // A std::function, so that a plain listing window can use listing<W> while a window with other
    // member names or extra steps brings its own lambda.
    std::function<Opened(ImageBuffer&, MessageSink&)> open;
    // The row picked, from the view's model.
    std::function<QModelIndex(QAbstractItemModel*)> row;
    std::optional<Range> asked; // nothing: the window says the bytes are not in the file
    // Compared only when asked is empty, so a row without a range must set it; the null default
    // would otherwise reach QString::fromUtf8.
    const char* said = nullptr;
};

// Works for a window class that has a Memo1 and a constructor taking the buffer and the sink.
// findChild gives null when there is no Label_Notes, and the test then reads the tool tip instead.
template <class W>
Opened listing(ImageBuffer& mem, MessageSink& sink)
{
    auto* w = new W(mem, sink);
    w->show();
    return {w, w->Memo1, w->template findChild<QLabel*>(QStringLiteral("Label_Notes"))};
}

// Returns a closure rather than an index because the table is built before a model exists; the row
// is looked up once the window is open.
std::function<QModelIndex(QAbstractItemModel*)> row(int r)
{
    return [r](QAbstractItemModel* m) { return m->index(r, 0); };
}

// Resource node: type 16 under the root, then its entry k.
std::function<QModelIndex(QAbstractItemModel*)> resourceData(int k)
{
    // Read from the inside out: root row 0, its first child, then child k of that. A missing level
    // gives an invalid index, which the test stops on.
    return [k](QAbstractItemModel* m) { return m->index(k, 0, m->index(0, 0, m->index(0, 0))); };
}

// The offsets follow from the structure sizes. The relocation block header is 8 bytes at 0x900 and
// its entries are 2 bytes each, so row 2, the second entry, is at 0x900 + 8 + 2 = 0x90A. The
// second debug entry is one 28-byte entry past 0xD00, at 0xD1C.
const Case kCases[] = {
    {"import header: the descriptor", K::PE32, listing<Tfrm_IMPORT>, row(0), Range{0x400, 20}},
    {"import function: its IAT slot", K::PE32Plus, listing<Tfrm_IMPORT>, row(2), Range{0x708, 8}},
    {"import slot running past the raw data", K::PE32Plus,
     [](ImageBuffer& mem, MessageSink& sink) {
         Opened o = listing<Tfrm_IMPORT>(mem, sink);
         auto* w = static_cast<Tfrm_IMPORT*>(o.window);
         // QComboBox emits activated only for a user's choice, so after the index is set in code
         // the handler is called directly to pick the second item.
         w->ComboBoxEx1->setCurrentIndex(1);
         w->ComboBoxEx1Select(1);
         return o;
     },
     row(1), std::nullopt, "IMAGE_THUNK_DATA64（RVA 00002FFC，8 字节）不在文件中"},
    {"export line 1: the second non-zero slot", K::PE32, listing<Tfrm_EXPORT>, row(1), Range{0x888, 4}},
    {"relocation entry", K::PE32, listing<Tfrm_BASERELOC>, row(2), Range{0x90A, 2}},
    {"relocation block header", K::PE32, listing<Tfrm_BASERELOC>, row(0), Range{0x900, 8}},
    {"IAT slot", K::PE32, listing<Tfrm_IAT>, row(1), Range{0x700, 4}},
    {"delay-load descriptor", K::PE32, listing<Tfrm_DELAY_IMPORT>, row(0), Range{0xA00, 32}},
    {"delay-load slot", K::PE32Plus, listing<Tfrm_DELAY_IMPORT>, row(1), Range{0xB00, 8}},
    {"bound forwarder reference", K::PE32, listing<Tfrm_BOUND_IMPORT>, row(1), Range{0xC08, 8}},
    {"debug directory entry", K::PE32,
     [](ImageBuffer& mem, MessageSink& sink) {
         // The rows are in ListView1 here, not in Memo1, so listing<W> does not fit.
         auto* w = new Tfrm_DEBUG(mem, sink);
         w->show();
         return Opened{w, w->ListView1, w->Label_Notes};
     },
     row(1), Range{0xD1C, 28}},
    {"exception entry", K::PE32Plus, listing<Tfrm_EXCEPTION>,
     // The header line, then the two entries.
     row(2), Range{0xE0C, 12}},
    {"resource data", K::PE32,
     [](ImageBuffer& mem, MessageSink& sink) {
         auto* w = new Tfrm_RESOURCE(mem, sink);
         w->show();
         return Opened{w, w->TreeView1, w->Label_Notes};
     },
     resourceData(0), Range{0x1000, 0x10}},
    {"resource directory with its entries", K::PE32,
     [](ImageBuffer& mem, MessageSink& sink) {
         // The range covers the 16-byte directory header and two 8-byte entries: 16 + 2 * 8 = 32.
         auto* w = new Tfrm_RESOURCE(mem, sink);
         w->show();
         return Opened{w, w->TreeView1, w->Label_Notes};
     },
     [](QAbstractItemModel* m) { return m->index(0, 0, m->index(0, 0)); }, Range{0xF18, 32}},
    {"resource data past the raw data", K::PE32,
     [](ImageBuffer& mem, MessageSink& sink) {
         // The data would run from 0x2FF8 to 0x3008. A structure that is only partly in the file
         // is refused as a whole, not cut to a shorter range.
         auto* w = new Tfrm_RESOURCE(mem, sink);
         w->show();
         return Opened{w, w->TreeView1, w->Label_Notes};
     },
     resourceData(1), std::nullopt, "资源数据（RVA 00002FF8，16 字节）不在文件中"},
    {"certificate entry of a dump line", K::PE32, listing<Tfrm_SECURITY>, row(1), Range{0x2410, 0x10}},
    {"signature's PKCS#7 blob", K::PE32,
     [](ImageBuffer& mem, MessageSink& sink) {
         auto* w = new Tfrm_SIGNATURE(mem, sink);
         w->show();
         // The row is picked straight after this lambda returns, so the window's work has to be
         // over first.
         w->waitUntilFinished();
         return Opened{w, w->Memo1, w->Label_Status};
     },
     row(0), Range{0x2408, 4}},
};

// Stands in for the hex view: requests made by the windows end up in asked, where the tests
// compare them.
class RowBytes : public UiTest {
protected:
    RowBytes()
    {
        // Captures this, so the handler must not be called once the fixture is gone.
        requests.bytes = [this](std::uint64_t offset, std::uint64_t length) {
            asked.emplace_back(offset, length);
            return true;
        };
        setViewRequests(&requests);
    }
    // The destructor body runs before the members are destroyed, so the registered pointer is
    // cleared while requests still exists.
    ~RowBytes() override { setViewRequests(nullptr); }

    // Finds the item by object name among the view's own actions, which keeps the check of its
    // text a separate one. Null when the view has no such item.
    static QAction* item(QAbstractItemView* view)
    {
        for (QAction* a : view->actions())
            if (a->objectName() == QStringLiteral("Action_ShowBytes"))
                return a;
        return nullptr;
    }

    ViewRequestHandlers requests;
    std::vector<Range> asked;
};

TEST_F(RowBytes, EachWindowAsksForTheStructureOnTheRowPicked)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // One fixture serves the whole table, so the records of the case before must go first.
        asked.clear();
        sink.entries.clear();
        // The image has to be in mem before the window is opened on it.
        load(rowsImage(c.kind));
        const Opened o = c.open(mem, sink);
        const QModelIndex r = c.row(o.view->model());
        ASSERT_TRUE(r.isValid());
        // The item acts on the current row, so the row is made current before the action is looked
        // at and triggered.
        o.view->setCurrentIndex(r);
        QAction* a = item(o.view);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QStringLiteral("在十六进制视图中显示"));
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        if (c.asked) {
            // Comparing whole vectors also catches a second request for the same row.
            EXPECT_EQ(asked, std::vector<Range>{*c.asked});
        } else {
            EXPECT_TRUE(asked.empty());
            const QString said = o.notes ? o.notes->text() : QToolTip::text();
            // Only the end is compared, as the label may hold other text before the message.
            EXPECT_TRUE(said.endsWith(QString::fromUtf8(c.said))) << said.toStdString();
            if (o.notes) {
                EXPECT_FALSE(o.notes->isHidden());
            }
        }
        // Neither outcome may raise a message box, so anything in the sink fails the case and is
        // printed.
        for (const auto& e : sink.entries)
            ADD_FAILURE() << e.text;
        o.window->close();
        QToolTip::hideText();
        // No event loop runs between cases; without this, windows waiting for deletion would pile
        // up. The tool tip is hidden too, so that its text can't pass for the next case's.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(RowBytes, RowsStandingForNothingOfferNothing)
{
    load(rowsImage(K::PE32));
    const std::pair<Opened, int> rows[] = {
        {listing<Tfrm_IAT>(mem, sink), 0},        // the header line
        {listing<Tfrm_BASERELOC>(mem, sink), 3},  // the block's separator
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.first.window->objectName().toStdString());
        // The rows do exist; what is checked is that making them current turns the item off.
        r.first.view->setCurrentIndex(r.first.view->model()->index(r.second, 0));
        EXPECT_FALSE(item(r.first.view)->isEnabled());
    }
}

TEST_F(RowBytes, TheKeysAskForTheCurrentRowAndTheNotesLineIsTakenBack)
{
    load(rowsImage(K::PE32));
    auto* w = new Tfrm_RESOURCE(mem, sink);
    w->show();
    // Key shortcuts need an active window with the focus in the right widget, so both are set
    // before the first key press.
    QApplication::setActiveWindow(w);
    w->TreeView1->setFocus();
    const QModelIndex type = w->TreeView1->model()->index(0, 0, w->TreeView1->model()->index(0, 0));
    // Kept to compare with after the second key press, when the message about the missing bytes
    // must have given way to it.
    const QString notes = w->Label_Notes->text();

    w->TreeView1->setCurrentIndex(w->TreeView1->model()->index(1, 0, type));
    // Row 1 is the resource whose data is not in the file, so the shortcut must change the label
    // and ask for nothing.
    QTest::keyClick(w->TreeView1, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(w->Label_Notes->text().endsWith(QStringLiteral("不在文件中")));

    w->TreeView1->setCurrentIndex(w->TreeView1->model()->index(0, 0, type));
    QTest::keyClick(w->TreeView1, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    // A single range, so the refused press before it left no request behind.
    EXPECT_EQ(asked, (std::vector<Range>{{0x1000, 0x10}}));
    EXPECT_EQ(w->Label_Notes->text(), notes);
}

} // namespace
} // namespace vellumark::test
