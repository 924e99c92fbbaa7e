/*
 * Shows VirtualAddress and Size of fifteen data directory entries and leads from them to the views
 * of the single directories. One table, kRows, drives it: the constructor builds the widgets from
 * it, FormShow fills them in the same order, and the event filter maps a widget back to its row by
 * position. Opening takes one of two paths, pressEntry for what needs the button's check and
 * openEntryView for rows without a button; launchers() offers both without a window. Each path
 * reads the buffer at the moment of opening, so its decision can differ from the values filled in
 * by FormShow.
 */
#include "views/directories/Unit_frm_DIRCTORY.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "core/image/DataDirectory.h"
#include "core/text/Messages.h"
#include "views/directories/Unit_frm_BASERELOC.h"
#include "views/directories/Unit_frm_BOUND_IMPORT.h"
#include "views/directories/Unit_frm_DELAY_IMPORT.h"
#include "views/directories/Unit_frm_EXPORT.h"
#include "views/directories/Unit_frm_IAT.h"
#include "views/directories/Unit_frm_IMPORT.h"
#include "views/directories/Unit_frm_SECURITY.h"
#include "views/runtime/Unit_frm_DEBUG.h"
#include "views/runtime/Unit_frm_TLS.h"
#include "views/runtime/Unit_frm_COM_DESCRIPTOR.h"
#include "views/runtime/Unit_frm_EXCEPTION.h"
#include "views/runtime/Unit_frm_LOAD_CONFIG.h"
#include "views/resources/Unit_frm_RESOURCE.h"
#include "views/signature/Unit_frm_SIGNATURE.h"
#include "core/image/ImageLayout.h"
#include "widgets/BytesMenu.h"
#include "widgets/UiCommon.h"

namespace vellumark {

namespace {

using ViewMaker = QWidget* (*)(ImageBuffer&, MessageSink&);

// Gives every view class the same function type, so that a table row can hold it as a plain
// pointer, which a constructor can't be. The view is created without a parent and handed to
// showModeless by the callers.
template <class View>
QWidget* makeView(ImageBuffer& mem, MessageSink& sink)
{
    return new View(mem, sink);
}

struct DirectoryRow {
    const char* caption;
    int entry;
    const char* name; // Edit_<name>, Edit_<name>_SIZE, Btn_<name>
    QPushButton* Tfrm_DIRCTORY::*button;
    void (Tfrm_DIRCTORY::*click)();
    const char* buttonName; // what the button opens, for assistive technology
    // Rows without a button: the box for a VirtualAddress of 0, and the view
    // the row opens (null until there is one).
    const char* emptyMessage = nullptr;
    ViewMaker view = nullptr;
    // A row with a button may open a view of its own after the button's
    // check; its menu item says what the view does.
    const char* viewAction = nullptr;
    // What the button opens.
    ViewMaker buttonView = nullptr;
};

// Entry order, except that entries 13, 12 and 11 stand in that order; entry
// 15 is reserved and has no row.
const DirectoryRow kRows[] = {
    {"EXPORT:", 0, "EXPORT", &Tfrm_DIRCTORY::Btn_EXPORT, &Tfrm_DIRCTORY::Btn_EXPORTClick, "打开导出表",
     nullptr, nullptr, nullptr, makeView<Tfrm_EXPORT>},
    {"IMPORT:", 1, "IMPORT", &Tfrm_DIRCTORY::Btn_IMPORT, &Tfrm_DIRCTORY::Btn_IMPORTClick, "打开导入表",
     nullptr, nullptr, nullptr, makeView<Tfrm_IMPORT>},
    {"RESOURCE:", 2, "RESOURCE", nullptr, nullptr, nullptr, msg::kNoResources, makeView<Tfrm_RESOURCE>},
    {"EXCEPTION:", 3, "EXCEPTION", nullptr, nullptr, nullptr, msg::kNoExceptions, makeView<Tfrm_EXCEPTION>},
    {"SECURITY:", 4, "SECURITY", &Tfrm_DIRCTORY::Btn_SECURITY, &Tfrm_DIRCTORY::Btn_SECURITYClick,
     "打开数字签名", nullptr, makeView<Tfrm_SIGNATURE>, "验证签名", makeView<Tfrm_SECURITY>},
    {"BASERELOC:", 5, "BASERELOC", &Tfrm_DIRCTORY::Btn_BASERELOC,
     &Tfrm_DIRCTORY::Btn_BASERELOCClick, "打开重定位表", nullptr, nullptr, nullptr, makeView<Tfrm_BASERELOC>},
    {"DEBUG:", 6, "DEBUG", nullptr, nullptr, nullptr, msg::kNoDebug, makeView<Tfrm_DEBUG>},
    {"COPYRIGHT:", 7, "COPYRIGHT", nullptr, nullptr, nullptr},
    {"GLOBALPTR:", 8, "GLOBALPTR", nullptr, nullptr, nullptr},
    {"TLS:", 9, "TLS", nullptr, nullptr, nullptr, msg::kNoTls, makeView<Tfrm_TLS>},
    {"LOAD_CONFIG:", 10, "LOAD_CONFIG", nullptr, nullptr, nullptr, msg::kNoLoadConfig, makeView<Tfrm_LOAD_CONFIG>},
    {"DELAY_IMPORT:", 13, "DELAY_IMPORT", nullptr, nullptr, nullptr, msg::kNoDelayImports, makeView<Tfrm_DELAY_IMPORT>},
    {"IAT:", 12, "IAT", nullptr, nullptr, nullptr, msg::kNoIat, makeView<Tfrm_IAT>},
    {"BOUND_IMPORT:", 11, "BOUND_IMPORT", nullptr, nullptr, nullptr, msg::kNoBoundImports, makeView<Tfrm_BOUND_IMPORT>},
    {"COM_DESCRIPTOR:", 14, "COM_DESCRIPTOR", nullptr, nullptr, nullptr, msg::kNoComDescriptor, makeView<Tfrm_COM_DESCRIPTOR>},
};

// A row leads somewhere: a button, or a view of its own.
bool launches(const DirectoryRow& row)
{
    return row.click || row.emptyMessage;
}

// "查看" and the row's description: the menu item that opens a row's view.
QString viewActionText(const DirectoryRow& row)
{
    if (row.viewAction)
        return QString::fromUtf8(row.viewAction);
    return QStringLiteral("查看") + QString::fromUtf8(directoryDescription(row.entry)).trimmed();
}

// A button's press on directory `entry`, read afresh: an older window acts
// on the file loaded now. The view when the check passes, else its box.
void pressEntry(ImageBuffer& m, MessageSink& sink, int entry, ViewMaker view)
{
    const ByteView mem = m.view();
    // The result has three meanings: no value means the check passed and the view opens, a
    // non-empty text is shown as a box, and an empty text means that nothing opens and nothing is
    // said here.
    const auto box = directoryButtonCheck(mem, evaluateTagTwice(mem, sink), entry);
    if (!box)
        showModeless(view(m, sink));
    else if (!box->empty())
        sink.message(*box);
}

// A row without a button: its box for an entry of 0, else its view.
void openEntryView(ImageBuffer& m, MessageSink& sink, const DirectoryRow& r)
{
    // Read afresh at every open, as the buttons do.
    const ByteView mem = m.view();
    const Platform p = evaluateTagTwice(mem, sink);
    // Looking up the entry needs the platform, so an unknown one ends the attempt here, with no
    // box added by this function.
    if (p == Platform::Unknown)
        return;
    const DataDirectoryEntry e = dataDirectoryEntry(mem, p, r.entry);
    // Our choice: an entry outside the buffer says "err", as every button does.
    if (!e.VirtualAddress || !e.Size) {
        sink.message(msg::kErr);
        return;
    }
    // Only the address decides whether the directory counts as empty: an entry with address 0x2000
    // and Size 0 still opens its view. The check above must come first, since it makes both
    // dereferences valid.
    if (*e.VirtualAddress == 0) {
        sink.message(r.emptyMessage);
        return;
    }
    if (r.view)
        showModeless(r.view(m, sink));
}

// Pixel positions that depend on each other. The address edit ends at 136 + 110 = 246, before the
// Size edit at 256; that one ends at 366, before the button at 372, whose width of 28 reaches 400,
// before the description at 408. The fifteenth row starts at 36 + 14 * 28 = 428 and its edits end
// at 449, inside the fixed height of 463. Another row would not fit without changing the height.
constexpr int kCaptionX = 16;
constexpr int kAddressX = 136;
constexpr int kSizeX = 256;
constexpr int kEditWidth = 110;
constexpr int kButtonX = 372;
constexpr int kDescriptionX = 408;
constexpr int kFirstRowY = 36;
constexpr int kRowPitch = 28;
constexpr int kRowHeight = 21;

} // namespace

Tfrm_DIRCTORY::Tfrm_DIRCTORY(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_DIRCTORY"));
    setWindowTitle(QStringLiteral("数据目录表"));
    setFont(tahomaFont(11));
    setFixedSize(651, 463);
    // CustomizeWindowHint drops the default title bar buttons, so that just the title and the
    // close button asked for here remain.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* panel = new QFrame(this);
    nameControl(panel, QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::NoFrame);
    panel->setGeometry(0, 0, 651, 463);

    auto* rvaHeading = new QLabel(QStringLiteral("RVA  (相对虚拟地址)"), panel);
    rvaHeading->setTextFormat(Qt::PlainText);
    rvaHeading->setGeometry(kAddressX, 10, kEditWidth + 10, 18);
    auto* sizeHeading = new QLabel(QStringLiteral("SZIE  (大小)"), panel);
    sizeHeading->setTextFormat(Qt::PlainText);
    sizeHeading->setGeometry(kSizeX, 10, kEditWidth, 18);

    int y = kFirstRowY;
    for (const DirectoryRow& row : kRows) {
        const QString name = QString::fromLatin1(row.name);
        QLineEdit* address = readOnlyEdit(panel, QStringLiteral("Edit_") + name);
        address->setGeometry(kAddressX, y, kEditWidth, kRowHeight);
        QLabel* caption = captionFor(panel, QString::fromLatin1(row.caption), address);
        caption->setGeometry(kCaptionX, y + 2, kAddressX - kCaptionX - 4, kRowHeight);
        QLineEdit* size = readOnlyEdit(panel, QStringLiteral("Edit_") + name + QStringLiteral("_SIZE"));
        // The Size edit shares its row's caption: it says which entry it is itself.
        size->setAccessibleName(QString::fromLatin1(row.caption) + QStringLiteral(" Size"));
        size->setGeometry(kSizeX, y, kEditWidth, kRowHeight);
        if (row.button) {
            auto* b = new QPushButton(QStringLiteral(" ？"), panel);
            nameControl(b, QStringLiteral("Btn_") + name, QString::fromUtf8(row.buttonName));
            b->setGeometry(kButtonX, y - 1, 28, kRowHeight + 2);
            // The table names the public member that this row's button is stored in; the members
            // of rows without a button don't exist, hence the test above.
            this->*row.button = b;
            connect(b, &QPushButton::clicked, this, row.click);
        }
        auto* description = new QLabel(QString::fromUtf8(directoryDescription(row.entry)), panel);
        description->setTextFormat(Qt::PlainText);
        description->setGeometry(kDescriptionX, y + 2, 651 - kDescriptionX - 8, kRowHeight);
        // Every row adds to all three lists, including rows that lead nowhere. FormShow and rowOf
        // depend on an index meaning the same row in each list and in kRows.
        m_addressEdits.push_back(address);
        m_sizeEdits.push_back(size);
        m_captions.push_back(caption);
        // Nothing visible is added: the row opens by double-click, Enter and
        // menu, and every row's menu shows its bytes.
        for (QWidget* w : {static_cast<QWidget*>(caption), static_cast<QWidget*>(address),
                           static_cast<QWidget*>(size)}) {
            if (launches(row))
                w->setToolTip(QStringLiteral("双击或按回车查看"));
            // Rows that open nothing need the filter too, for the bytes item in their menu and for
            // Ctrl+Shift+H.
            w->installEventFilter(this);
        }
        y += kRowPitch;
    }
}

void Tfrm_DIRCTORY::FormShow()
{
    const ByteView mem = m_mem.view();
    const Platform p = evaluateTagTwice(mem, m_sink);
    if (p == Platform::Unknown)
        return;
    // Counts rows, not directory entries, and the two differ near the end: row 11 shows entry 13
    // and row 13 shows entry 11.
    int i = 0;
    for (const DirectoryRow& row : kRows) {
        const DataDirectoryEntry e = dataDirectoryEntry(mem, p, row.entry);
        // Address and Size are tested separately, so one can be shown when the other couldn't be
        // read. An edit without a value keeps its present text.
        if (e.VirtualAddress)
            m_addressEdits[i]->setText(hexText(*e.VirtualAddress, 8));
        if (e.Size)
            m_sizeEdits[i]->setText(hexText(*e.Size, 8));
        ++i;
    }
}

void Tfrm_DIRCTORY::pressed(int entry, ViewMaker view)
{
    pressEntry(m_mem, m_sink, entry, view);
}

int Tfrm_DIRCTORY::rowOf(const QObject* control) const
{
    // Compares pointers only, so any object may be passed in. Buttons and description labels are
    // in none of the lists and give -1.
    for (int i = 0; i < m_captions.size(); ++i) {
        if (control == m_captions[i] || control == m_addressEdits[i] || control == m_sizeEdits[i])
            return i;
    }
    return -1;
}

void Tfrm_DIRCTORY::openRow(int row)
{
    // Also turns away the -1 that rowOf returns for a foreign control.
    if (row < 0 || row >= static_cast<int>(std::size(kRows)))
        return;
    const DirectoryRow& r = kRows[row];
    // This test must come before the plain click test, which SECURITY passes as well. In the other
    // order a double-click on that row would open the button's view, Tfrm_SECURITY, instead of its
    // own, Tfrm_SIGNATURE.
    if (r.click && r.view)
        // A button row's own view, after the button's check.
        guarded([&] { pressed(r.entry, r.view); });
    else if (r.click)
        guarded([&] { (this->*r.click)(); });
    else if (r.emptyMessage)
        guarded([&] { openDirectoryView(row); });
}

void Tfrm_DIRCTORY::openDirectoryView(int row)
{
    // Does no checks of its own: openRow has already tested the range and that the row has an
    // emptyMessage, which the zero-address case shows.
    openEntryView(m_mem, m_sink, kRows[row]);
}

std::vector<DirectoryLauncher> Tfrm_DIRCTORY::launchers()
{
    // The lambdas below hold references and pointers into kRows, which has static storage, so they
    // stay valid after this call and without any window. Buffer and sink are passed in when a
    // launcher is run.
    std::vector<DirectoryLauncher> out;
    const DirectoryRow* security = nullptr;
    for (const DirectoryRow& row : kRows) {
        const QString text = QString::fromUtf8(directoryDescription(row.entry)).trimmed();
        if (row.buttonView) {
            out.push_back({text, row.entry, [&row](ImageBuffer& mem, MessageSink& sink) {
                               pressEntry(mem, sink, row.entry, row.buttonView);
                           }});
            // Remembers the row that has a second view, so that its entry can be added after all
            // others. There is room for one such row; another would replace it. With the present
            // table this gives 4 button rows, 9 rows that open by themselves and this extra one,
            // 14 launchers in all.
            if (row.view)
                security = &row;
        } else if (row.emptyMessage) {
            out.push_back(
                {text, row.entry, [&row](ImageBuffer& mem, MessageSink& sink) { openEntryView(mem, sink, row); }});
        }
    }
    if (security)
        out.push_back({viewActionText(*security), security->entry, [security](ImageBuffer& mem, MessageSink& sink) {
                           pressEntry(mem, sink, security->entry, security->view);
                       }});
    return out;
}

QMenu* Tfrm_DIRCTORY::rowMenu(QWidget* control)
{
    const int row = rowOf(control);
    if (row < 0)
        return nullptr;
    auto* edit = qobject_cast<QLineEdit*>(control);
    // An edit keeps Qt's standard menu with its copy commands, and the caller owns that menu; a
    // caption starts from an empty one.
    QMenu* menu = edit ? edit->createStandardContextMenu() : new QMenu(control);
    // The menu deletes itself once closed, so a caller shows it without having to free it and must
    // not use it afterwards.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (edit)
        menu->addSeparator();
    // The row's own view, where it has one, comes last.
    addBytesItem(menu, [this, row] { return entryBytes(row); });
    // EXPORT, IMPORT and BASERELOC get no item here, as they have just the button's view. SECURITY
    // qualifies through view, the others through emptyMessage.
    if (kRows[row].emptyMessage || kRows[row].view)
        menu->addAction(viewActionText(kRows[row]), this, [this, row] { openRow(row); });
    return menu;
}

std::optional<BytesOf> Tfrm_DIRCTORY::entryBytes(int row) const
{
    // The entry as it is in the file loaded now: the certificate table's
    // address is a file offset, every other entry's an RVA.
    const auto layout = m_mem.layout();
    const DataDirectoryEntry e = layout->directory(kRows[row].entry);
    // A Size of 0 is let through; only a missing value or an address of 0 counts as no entry.
    if (!e.VirtualAddress || !e.Size || *e.VirtualAddress == 0)
        return std::nullopt;
    // The last value says whether the address is an RVA, so it is false for the certificate table
    // alone.
    return BytesOf{*e.VirtualAddress, *e.Size, kRows[row].entry != kSecurityDirectory};
}

bool Tfrm_DIRCTORY::eventFilter(QObject* watched, QEvent* event)
{
    const int row = rowOf(watched);
    // Objects that belong to no row are left to the base class, before the casts below assume a
    // row's widget.
    if (row < 0)
        return FormWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        if (!launches(kRows[row]))
            break;
        openRow(row);
        // Returning true consumes the event, so a double-click on an edit opens the view instead
        // of selecting a word.
        return true;
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must match exactly. The key is consumed even when the entry is empty and
        // no bytes are requested.
        if (key->key() == Qt::Key_H && key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
            if (const auto bytes = entryBytes(row))
                requestBytes(*bytes);
            return true;
        }
        // Enter works from the edits and not from a caption. Key_Return is the main key and
        // Key_Enter the one on the keypad, so both are tested.
        if (launches(kRows[row]) && qobject_cast<QLineEdit*>(watched)
            && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            openRow(row);
            return true;
        }
        break;
    }
    case QEvent::ContextMenu:
        if (QMenu* menu = rowMenu(static_cast<QWidget*>(watched))) {
            // popup() returns at once, while the menu is still open; the menu's delete-on-close
            // setting takes care of its lifetime.
            menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        break;
    default:
        break;
    }
    return FormWindow::eventFilter(watched, event);
}

// Entry and view are spelled out here and again in kRows, where launchers() takes them from. Each
// pair must agree, or the button and its launcher would open different things.
void Tfrm_DIRCTORY::Btn_EXPORTClick() { pressed(kExportDirectory, makeView<Tfrm_EXPORT>); }
void Tfrm_DIRCTORY::Btn_IMPORTClick() { pressed(kImportDirectory, makeView<Tfrm_IMPORT>); }
void Tfrm_DIRCTORY::Btn_BASERELOCClick() { pressed(kBaseRelocDirectory, makeView<Tfrm_BASERELOC>); }
void Tfrm_DIRCTORY::Btn_SECURITYClick() { pressed(kSecurityDirectory, makeView<Tfrm_SECURITY>); }

} // namespace vellumark
