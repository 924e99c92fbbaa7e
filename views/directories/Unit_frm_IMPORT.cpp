/*
 * Lets the user pick an imported module and shows the fields of its descriptor and the list of its
 * functions. FormShow fills the module list and shows descriptor 0; a later pick goes through
 * ComboBoxEx1Select, and both end in showDescriptor. The index in the combo box is also the index
 * of the descriptor, so the two must stay in the same order. The row callbacks keep no copy of
 * what is shown: they combine the current module with the row number and read the loaded file
 * again.
 */
#include "views/directories/Unit_frm_IMPORT.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "core/image/DataDirectory.h"
#include "core/directories/ImportListing.h"
#include "core/image/ImageLayout.h"
#include "views/headers/Unit_frm_TimedateStamp.h"
#include "widgets/DisasmAction.h"
#include "widgets/ListingView.h"
#include "widgets/RowBytes.h"
#include "widgets/UiCommon.h"

namespace vellumark {

namespace {
constexpr int kCaptionX = 12;
constexpr int kControlX = 140;
constexpr int kControlWidth = 200;
constexpr int kDescriptionX = 384;
constexpr int kFirstRowY = 14;
constexpr int kRowPitch = 40;
constexpr int kRowHeight = 23;
} // namespace

Tfrm_IMPORT::Tfrm_IMPORT(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_IMPORT"));
    setWindowTitle(QStringLiteral("导入表"));
    setFont(tahomaFont(11));
    resize(731, 584);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel1 = new QFrame(this);
    nameControl(Panel1, QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    // Room for the six rows below: the last one starts at 14 + 5 * 40 = 214 and ends at 237.
    Panel1->setFixedHeight(259);
    layout->addWidget(Panel1);

    int y = kFirstRowY;
    // Places one row at y and then moves y on, so the order of the calls is the order on screen.
    // The caption and description sit 3 pixels lower than the control to line up with its text; a
    // null description leaves the right side empty.
    const auto row = [&](QWidget* control, const char* caption, const char* description) {
        control->setGeometry(kControlX, y, kControlWidth, kRowHeight);
        captionFor(Panel1, QString::fromLatin1(caption), control)
            ->setGeometry(kCaptionX, y + 3, kControlX - kCaptionX - 4, kRowHeight - 4);
        if (description) {
            auto* d = new QLabel(QString::fromUtf8(description), Panel1);
            d->setTextFormat(Qt::PlainText);
            d->setGeometry(kDescriptionX, y + 3, 731 - kDescriptionX - 8, kRowHeight - 4);
        }
        y += kRowPitch;
    };

    ComboBoxEx1 = new QComboBox(Panel1);
    nameControl(ComboBoxEx1, QStringLiteral("ComboBoxEx1"));
    ComboBoxEx1->setEditable(false);
    row(ComboBoxEx1, "DLLName", nullptr);
    Edit_OriginalFirstThunk = readOnlyEdit(Panel1, QStringLiteral("Edit_OriginalFirstThunk"));
    row(Edit_OriginalFirstThunk, "OriginalFirstThunk", "RVA.它指向一个MAGE_THUNK_DATA结构数组");
    Edit_TimeDateStamp = readOnlyEdit(Panel1, QStringLiteral("Edit_TimeDateStamp"));
    Button1 = new QPushButton(QStringLiteral(" ？"), Panel1);
    nameControl(Button1, QStringLiteral("Button1"), QStringLiteral("解码 TimeDateStamp"));
    // Placed before row() is called, because row() moves y to the next line. In this third row y
    // is 94, so the button covers x 346 to 374 and stays clear of the description at 384.
    Button1->setGeometry(kControlX + kControlWidth + 6, y - 1, 28, kRowHeight + 2);
    row(Edit_TimeDateStamp, "TimeDateStamp", "指向时间标志");
    Edit_ForwarderChain = readOnlyEdit(Panel1, QStringLiteral("Edit_ForwarderChain"));
    row(Edit_ForwarderChain, "ForwarderChain", "指向链接索引");
    Edit_Name = readOnlyEdit(Panel1, QStringLiteral("Edit_Name"));
    row(Edit_Name, "Name", "RVA.它指向一个导入DLL文件的文件名");
    Edit_FirstThunk = readOnlyEdit(Panel1, QStringLiteral("Edit_FirstThunk"));
    row(Edit_FirstThunk, "FirstThunk", "指向引入函数真实地址单元处的RVA");

    Memo1 = new ListingView(this);
    nameControl(Memo1, QStringLiteral("Memo1"), QStringLiteral("导入函数列表"));
    Memo1->setFont(monospaceFont(13));
    layout->addWidget(Memo1, 1);

    connect(ComboBoxEx1, &QComboBox::activated, this, [this](int index) { guarded([&] { ComboBoxEx1Select(index); }); });
    connect(Button1, &QPushButton::clicked, this, &Tfrm_IMPORT::Button1Click);
    // The module picked now, in the file loaded now.
    offerRowBytes(Memo1, [this](const QModelIndex& row) -> std::optional<RowStructure> {
        // -1 when the list is empty; it must be caught before the cast to an unsigned index.
        const int module = ComboBoxEx1->currentIndex();
        if (!row.isValid() || module < 0)
            return std::nullopt;
        return importRowStructure(m_mem.layout()->loader(), static_cast<std::uint64_t>(module),
                                  static_cast<std::size_t>(row.row()));
    });
    // A function's line: the IAT slot its RVA names; the heading names none.
    addFindCallsAction(Memo1, [this](int row) -> std::optional<std::uint32_t> {
        const int module = ComboBoxEx1->currentIndex();
        // Row 0 is the heading, so row 1 is the first function; the row number is passed on
        // without a shift.
        if (row < 1 || module < 0)
            return std::nullopt;
        const auto s = importRowStructure(m_mem.layout()->loader(), static_cast<std::uint64_t>(module),
                                          static_cast<std::size_t>(row));
        return s ? s->rva : std::nullopt;
    });
}

void Tfrm_IMPORT::FormShow()
{
    // Emptied first, so that a return further down leaves no functions of an earlier file on show.
    Memo1->clearListing();
    // One box per kind of failure for the whole fill.
    DistinctMessages once(m_sink);
    const ByteView mem = m_mem.view();
    const Platform p = evaluateTagTwice(mem, once);
    if (p == Platform::Unknown)
        return;
    ComboBoxEx1->clear();
    for (const std::string& name : importModuleNames(mem, p, once))
        ComboBoxEx1->addItem(QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size())));
    // Selecting without the select event.
    ComboBoxEx1->setCurrentIndex(ComboBoxEx1->count() > 0 ? 0 : -1);
    // QComboBox::activated reports only the user's choices, so the first descriptor has to be
    // shown by hand. This also runs with an empty list: if descriptor 0 cannot be read, the fields
    // are emptied.
    showDescriptor(0, once);
}

void Tfrm_IMPORT::ComboBoxEx1Select(int index)
{
    Memo1->clearListing();
    DistinctMessages once(m_sink);
    showDescriptor(index, once);
}

void Tfrm_IMPORT::showDescriptor(int index, MessageSink& sink)
{
    const ByteView mem = m_mem.view();
    // A selection reads the file loaded now, whatever the list was built from.
    const Platform p = evaluateTagTwice(mem, sink);
    if (p == Platform::Unknown || index < 0)
        return;
    // The descriptor and the lines come from one call, so the fields and the function list
    // describe the same state of the buffer.
    ImportFunctions f = importFunctions(mem, p, static_cast<std::uint64_t>(index), sink);
    if (!f.descriptor) {
        // Our choice: a descriptor that cannot be read leaves the fields empty.
        for (QLineEdit* e : {Edit_OriginalFirstThunk, Edit_TimeDateStamp, Edit_ForwarderChain, Edit_Name, Edit_FirstThunk})
            e->clear();
        return;
    }
    Edit_OriginalFirstThunk->setText(hexText(f.descriptor->OriginalFirstThunk, 8));
    Edit_ForwarderChain->setText(hexText(f.descriptor->ForwarderChain, 8));
    Edit_TimeDateStamp->setText(hexText(f.descriptor->TimeDateStamp, 8));
    Edit_Name->setText(hexText(f.descriptor->Name, 8));
    Edit_FirstThunk->setText(hexText(f.descriptor->FirstThunk, 8));
    // The lines are moved, not copied; f must not be read for them afterwards.
    Memo1->setListing(std::make_shared<TextLines>(std::move(f.lines)));
}

void Tfrm_IMPORT::Button1Click()
{
    // Decodes the text now in the edit, so it matches what the user sees even if the buffer has
    // changed since.
    guarded([this] { Tfrm_TimedateStamp::showForDirectory(m_sink, Edit_TimeDateStamp->text()); });
}

} // namespace vellumark
