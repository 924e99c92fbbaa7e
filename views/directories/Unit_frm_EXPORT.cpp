/*
 * Shows the export directory: twelve read-only edits for its fields and the DLL name, above a
 * listing of the exported functions. The constructor lays out the window and connects the actions,
 * and FormShow reads the directory and fills everything. Actions on a line find their target in
 * two ways: disassembly parses the RVA from the line's text, while the row bytes are looked up by
 * row number in the buffer as it is now. Both therefore depend on the form and order of the lines
 * that exportListing produces.
 */
#include "views/directories/Unit_frm_EXPORT.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "core/image/DataDirectory.h"
#include "core/directories/ExportListing.h"
#include "core/image/ImageLayout.h"
#include "views/headers/Unit_frm_TimedateStamp.h"
#include "widgets/DisasmAction.h"
#include "widgets/ListingView.h"
#include "widgets/RowBytes.h"
#include "widgets/UiCommon.h"

namespace vellumark {

namespace {
// Positions inside Panel1. The columns are 358 - 12 = 346 apart, the number used again for the
// description width: 346 - 180 - 4 = 162. The sixth row's edit ends at 8 + 5 * 40 + 17 + 21 = 246,
// just inside the panel's height of 249, so a further row needs a taller panel.
constexpr int kColumnX[] = {12, 358};
constexpr int kEditWidth = 140;
constexpr int kDescriptionOffset = 180; // from the column's left edge
constexpr int kFirstRowY = 8;
constexpr int kRowPitch = 40;
constexpr int kCaptionHeight = 16;
constexpr int kEditHeight = 21;

// A field that couldn't be read leaves its edit as it was instead of showing a zero that could
// pass for a real value. Callers ask for 4 digits for the two version fields and 8 for the others.
template <class T>
void showHex(QLineEdit* edit, const std::optional<T>& value, int digits)
{
    if (value)
        edit->setText(hexText(*value, digits));
}
} // namespace

// Keeps a reference to mem, which must outlive the window because the listing's actions read it
// long after the fill.
Tfrm_EXPORT::Tfrm_EXPORT(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_EXPORT"));
    setWindowTitle(QStringLiteral("导出表"));
    setFont(tahomaFont(11));
    setFixedSize(705, 581);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel1 = new QFrame(this);
    nameControl(Panel1, QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setFixedHeight(249);
    layout->addWidget(Panel1);

    // Places one field by column and row and returns its edit for the member to keep. The edit is
    // made before its caption, which is tied to it. A null description, as for Dll Name, leaves
    // the label out.
    const auto labeled = [&](int column, int row, const char* name, const char* caption, const char* description) {
        const int x = kColumnX[column];
        const int y = kFirstRowY + row * kRowPitch;
        QLineEdit* edit = readOnlyEdit(Panel1, QString::fromLatin1(name));
        edit->setGeometry(x, y + kCaptionHeight + 1, kEditWidth, kEditHeight);
        captionFor(Panel1, QString::fromLatin1(caption), edit)->setGeometry(x, y, kEditWidth + 30, kCaptionHeight);
        if (description) {
            auto* d = new QLabel(QString::fromUtf8(description), Panel1);
            d->setTextFormat(Qt::PlainText);
            d->setGeometry(x + kDescriptionOffset, y + kCaptionHeight + 3, 346 - kDescriptionOffset - 4, kEditHeight - 4);
        }
        return edit;
    };
    LabeledEdit_Characteristics =
        labeled(0, 0, "LabeledEdit_Characteristics", "Characteristics: ", "未使用，总是定义为0");
    LabeledEdit_TimeDateStamp = labeled(0, 1, "LabeledEdit_TimeDateStamp", "TimeDateStamp:", "文件生成时间");
    LabeledEdit_MajorVersion = labeled(0, 2, "LabeledEdit_MajorVersion", "MajorVersion:", "未使用，总是定义为0");
    LabeledEdit_MinorVersion = labeled(0, 3, "LabeledEdit_MinorVersion", "MinorVersion:", "未使用，总是定义为0");
    LabeledEdit_Name = labeled(0, 4, "LabeledEdit_Name", "Name:", "模块的真实名称RVA");
    LabeledEdit_DllName = labeled(0, 5, "LabeledEdit_DllName", "Dll Name:", nullptr);
    LabeledEdit_Base = labeled(1, 0, "LabeledEdit_Base", "Base:", "基数");
    LabeledEdit_NumberOfFunctions =
        labeled(1, 1, "LabeledEdit_NumberOfFunctions", "NumberOfFunctions:", "导出函数的总数");
    LabeledEdit_NumberOfNames =
        labeled(1, 2, "LabeledEdit_NumberOfNames", "NumberOfNames:", "以名称方式导出的函数的总数");
    LabeledEdit_AddressOfFunctions =
        labeled(1, 3, "LabeledEdit_AddressOfFunctions", "AddressOfFunctions:", "指向输出函数地址的RVA");
    LabeledEdit_AddressOfNames =
        labeled(1, 4, "LabeledEdit_AddressOfNames", "AddressOfNames:", "指向输出函数名字的RVA");
    LabeledEdit_AddressOfNameOrdinals =
        labeled(1, 5, "LabeledEdit_AddressOfNameOrdinals", "AddressOfNameOrdinals:", "指向输出函数序号的RVA");

    Button1 = new QPushButton(QStringLiteral(" ？"), Panel1);
    nameControl(Button1, QStringLiteral("Button1"), QStringLiteral("解码 TimeDateStamp"));
    // Fits between the edit and its description: the button runs from 12 + 140 + 4 = 156 to 184,
    // and the description starts at 192. It takes its height from the edit's position, so the edit
    // must exist already.
    Button1->setGeometry(kColumnX[0] + kEditWidth + 4, LabeledEdit_TimeDateStamp->y() - 1, 28, kEditHeight + 2);
    // Tab reaches the button right after the edit it decodes.
    setTabOrder(LabeledEdit_TimeDateStamp, Button1);

    Panel2 = new QFrame(this);
    nameControl(Panel2, QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::NoFrame);
    auto* memoLayout = new QVBoxLayout(Panel2);
    memoLayout->setContentsMargins(0, 0, 0, 0);
    Memo1 = new ListingView(Panel2);
    nameControl(Memo1, QStringLiteral("Memo1"), QStringLiteral("导出函数列表"));
    Memo1->setFont(tahomaFont(11));
    // Our choice: a table of tens of thousands of exports shows its first
    // rows at once.
    Memo1->layOutInBatches();
    memoLayout->addWidget(Memo1);
    layout->addWidget(Panel2, 1);

    connect(Button1, &QPushButton::clicked, this, &Tfrm_EXPORT::Button1Click);
    // A line's function RVA, unless it is a forwarder (an RVA inside the
    // export directory names another module's function, not code).
    addDisassembleAction(Memo1, [this](int row) -> std::optional<std::uint32_t> {
        // The RVA is parsed from the first column of the displayed text, so a change to the line
        // format must keep it there. A line without one gives no value and offers nothing to
        // disassemble.
        const auto rva = rvaInColumn(Memo1->lineText(row), 0);
        const ByteView mem = m_mem.view();
        // Entry 0 is the export directory. One unsigned subtraction below tests both ends of its
        // range: with the directory at 0x3000 and Size 0x200, RVA 0x3100 gives 0x100 and is a
        // forwarder, while 0x1000 wraps to 0xFFFFE000 and 0x3200 gives 0x200, so both are let
        // through. If the entry can't be read, no line counts as a forwarder.
        const DataDirectoryEntry dir = dataDirectoryEntry(mem, platformOf(mem), 0);
        // modulo 2^32, as an RVA
        if (!rva || (dir.VirtualAddress && dir.Size && *rva - *dir.VirtualAddress < *dir.Size))
            return std::nullopt;
        return rva;
    });
    offerRowBytes(Memo1, [this](const QModelIndex& row) -> std::optional<RowStructure> {
        // An invalid index has row -1, which the cast to std::size_t would turn into a huge row
        // number.
        if (!row.isValid())
            return std::nullopt;
        return exportRowStructure(m_mem.layout()->loader(), static_cast<std::size_t>(row.row()));
    });
}

void Tfrm_EXPORT::FormShow()
{
    // One box per kind of failure for the whole fill.
    DistinctMessages once(m_sink);
    const ByteView mem = m_mem.view();
    // The platform check and the listing report through the same once object, so a failure met by
    // both is shown one time. The result isn't const because its lines are moved out at the end.
    ExportListing e = exportListing(mem, evaluateTagTwice(mem, once), once);
    showHex(LabeledEdit_Characteristics, e.Characteristics, 8);
    showHex(LabeledEdit_TimeDateStamp, e.TimeDateStamp, 8);
    showHex(LabeledEdit_MajorVersion, e.MajorVersion, 4);
    showHex(LabeledEdit_MinorVersion, e.MinorVersion, 4);
    showHex(LabeledEdit_Name, e.Name, 8);
    // The length is passed along, so the name needs no terminating zero.
    LabeledEdit_DllName->setText(QString::fromLocal8Bit(e.dllName.data(), static_cast<qsizetype>(e.dllName.size())));
    showHex(LabeledEdit_Base, e.Base, 8);
    showHex(LabeledEdit_NumberOfFunctions, e.NumberOfFunctions, 8);
    showHex(LabeledEdit_NumberOfNames, e.NumberOfNames, 8);
    showHex(LabeledEdit_AddressOfFunctions, e.AddressOfFunctions, 8);
    showHex(LabeledEdit_AddressOfNames, e.AddressOfNames, 8);
    showHex(LabeledEdit_AddressOfNameOrdinals, e.AddressOfNameOrdinals, 8);
    // The lines are moved instead of copied, which matters for large tables; e.functions must not
    // be read after this.
    Memo1->setListing(std::make_shared<TextLines>(std::move(e.functions)));
}

void Tfrm_EXPORT::Button1Click()
{
    // Decodes the text on display, not the buffer, so the time shown belongs to the value the user
    // sees. If the stamp couldn't be read, that text is empty.
    guarded([this] { Tfrm_TimedateStamp::showForDirectory(m_sink, LabeledEdit_TimeDateStamp->text()); });
}

} // namespace vellumark
