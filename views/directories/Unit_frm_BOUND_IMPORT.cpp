/*
 * Lists an image's bound import records as text lines and lets the user look up the time stamp
 * that a record's line begins with. FormShow builds the listing and shares it between the list,
 * which draws it, and m_listing, which leads from a row back to its bytes. The stamp is not taken
 * from the listing but read back out of the current line's text by selectedStamp, which decides
 * both whether the action is enabled and what it opens.
 */
#include "views/directories/Unit_frm_BOUND_IMPORT.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QVBoxLayout>
#include <memory>

#include "core/directories/BoundImport.h"
#include "core/text/HexFormat.h"
#include "views/headers/Unit_frm_TimedateStamp.h"
#include "widgets/ListingView.h"
#include "widgets/RowBytes.h"
#include "widgets/UiCommon.h"

namespace vellumark {

Tfrm_BOUND_IMPORT::Tfrm_BOUND_IMPORT(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_BOUND_IMPORT"));
    setWindowTitle(QStringLiteral("绑定输入表"));
    setFont(tahomaFont(11));
    resize(560, 320);

    Memo1 = new ListingView(this);
    nameControl(Memo1, QStringLiteral("Memo1"), QStringLiteral("绑定输入描述符列表"));
    Memo1->setAccessibleDescription(
        QStringLiteral("Memo1: TimeDateStamp  OffsetModuleName  NumberOfModuleForwarderRefs  ModuleName；"
                       "转发引用缩进四格；选中一行按回车查看文件生成时间"));
    // Fixed pitch, so that the columns and the indent of the forwarder lines stay aligned.
    Memo1->setFont(monospaceFont(13));

    Action_TimeDateStamp = new QAction(QStringLiteral("文件生成时间"), this);
    Action_TimeDateStamp->setObjectName(QStringLiteral("Action_TimeDateStamp"));
    Action_TimeDateStamp->setEnabled(false);
    Memo1->addContextAction(Action_TimeDateStamp);

    Label_Notes = notesLabel(this);
    Label_Notes->setContentsMargins(8, 4, 8, 4);
    showNotes(Label_Notes, QString());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
    layout->addWidget(Label_Notes);

    offerRowBytes(
        Memo1,
        [this](const QModelIndex& row) -> std::optional<RowStructure> {
            // m_listing is null until FormShow has run.
            if (!row.isValid() || !m_listing)
                return std::nullopt;
            return m_listing->rowStructure(static_cast<std::size_t>(row.row()));
        },
        sayInNotes(Label_Notes));

    connect(Action_TimeDateStamp, &QAction::triggered, this, &Tfrm_BOUND_IMPORT::TimeDateStampClick);
    // Enter on a line activates it. Our choice: so does a double-click, as in any list.
    connect(Memo1, &QAbstractItemView::activated, this, &Tfrm_BOUND_IMPORT::TimeDateStampClick);
    connect(Memo1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &Tfrm_BOUND_IMPORT::updateStampAction);
}

void Tfrm_BOUND_IMPORT::FormShow()
{
    // No box here: the launcher has checked the layout, and what cannot be read is listed.
    auto listing = std::make_shared<const BoundImportListing>(boundImportListing(m_mem, platformOf(m_mem.view())));
    m_listing = listing;
    Memo1->setListing(listing);
    // Called directly, so that the action is right even if the new listing brings no change of the
    // current row.
    updateStampAction();
}

QString Tfrm_BOUND_IMPORT::selectedStamp() const
{
    const QModelIndex current = Memo1->currentIndex();
    if (!current.isValid())
        return {};
    // A record's line, indented or not, starts with its 8-digit stamp and two
    // blanks; a note starts otherwise.
    const QString line = Memo1->lineText(current.row());
    const QString stamp = line.trimmed().left(8);
    // \"    5F3A1B2C  0010\" passes: trimmed, it has eight hex digits and then two blanks. All
    // three tests are needed, as a note may be short or open with any eight characters.
    if (stamp.size() != 8 || line.trimmed().mid(8, 2) != QStringLiteral("  ") || !parseHex32(toCore(stamp)))
        return {};
    return stamp;
}

void Tfrm_BOUND_IMPORT::updateStampAction()
{
    Action_TimeDateStamp->setEnabled(!selectedStamp().isEmpty());
}

// Tests the stamp again because Enter and a double-click come here directly, even while the action
// is disabled.
void Tfrm_BOUND_IMPORT::TimeDateStampClick()
{
    const QString stamp = selectedStamp();
    if (stamp.isEmpty())
        return;
    guarded([&] { Tfrm_TimedateStamp::showForDirectory(m_sink, stamp); });
}

} // namespace vellumark
