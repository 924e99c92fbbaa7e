#include "views/headers/Unit_frm_PE.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstdint>
#include <optional>

#include "widgets/BytesMenu.h"
#include "widgets/DisasmAction.h"
#include "widgets/UiCommon.h"
#include "core/text/HexFormat.h"
#include "core/image/Unit_main.h"
#include "views/headers/Unit_frm_FILE_Machine.h"
#include "views/headers/Unit_frm_File_Chara.h"
#include "views/headers/Unit_frm_OPTIONAL_DllCharacteristics.h"
#include "views/headers/Unit_frm_OPTIONAL_Magic.h"
#include "views/headers/Unit_frm_OPTIONAL_Subsystem.h"
#include "views/headers/Unit_frm_TimedateStamp.h"

namespace vellumark {

namespace {

// The " ？" beside a coded field: the button member, its handler, and what it decodes.
struct ButtonSpec {
    const char* name = nullptr;
    const char* decodes = nullptr;
    QPushButton* TFrm_PE::*member = nullptr;
    void (TFrm_PE::*click)() = nullptr;
};

// A member's value, widened for display; nothing when its bytes lie outside the buffer.
template <auto Member, class T>
std::optional<std::uint64_t> fieldValue(const Partial<T>& h)
{
    return h.get(Member);
}

using FileHeader = IMAGE_FILE_HEADER;

struct FileRow {
    const char* caption;
    const char* edit;
    std::optional<std::uint64_t> (*value)(const Partial<FileHeader>&);
    int digits;
    ButtonSpec button = {};
    QLineEdit* TFrm_PE::*member = nullptr;
};

// Left column: the first four rows; right column: the rest.
constexpr int kFileLeftRows = 4;
constexpr FileRow kFileRows[] = {
    {"Machine  ( 运行平台)", "Edit_Machine", fieldValue<&FileHeader::Machine, FileHeader>, 4,
     {"Btn_Machine", "解码 Machine", &TFrm_PE::Btn_Machine, &TFrm_PE::Btn_MachineClick}},
    {"NumberOfSections  (文件的区块数目)", "Edit_NumberOfSections",
     fieldValue<&FileHeader::NumberOfSections, FileHeader>, 4},
    {"TimeDateStamp  (文件创建日期和时间)", "Edit_TimeDateStamp", fieldValue<&FileHeader::TimeDateStamp, FileHeader>, 8,
     {"Btn_Time", "解码 TimeDateStamp", &TFrm_PE::Btn_Time, &TFrm_PE::Btn_TimeClick}, &TFrm_PE::Edit_TimeDateStamp},
    {"PointerToSymbolTable  (指向符号表)", "Edit_PointerToSymbolTable",
     fieldValue<&FileHeader::PointerToSymbolTable, FileHeader>, 8},
    {"NumberOfSymbols  (符号表中符号个数)", "Edit_NumberOfSymbols", fieldValue<&FileHeader::NumberOfSymbols, FileHeader>,
     8},
    // The caption names the 32-bit structure for PE32+ images too.
    {"SizeOfOptionalHeader  (IMAGE_OPTIONAL_HEADER32 结构大小)", "Edit_SizeOfOptionalHeader",
     fieldValue<&FileHeader::SizeOfOptionalHeader, FileHeader>, 4},
    {"Characteristics  (文件属性)", "Edit_Characteristics", fieldValue<&FileHeader::Characteristics, FileHeader>, 4,
     {"Btn_Chara", "解码 Characteristics", &TFrm_PE::Btn_Chara, &TFrm_PE::Btn_CharaClick}},
};

// A field of both optional header layouts. The 64-bit fields of PE32+ use the
// same minimum of 8 digits and grow only as far as the value needs.
using OP32 = IMAGE_OPTIONAL_HEADER32;
using OP64 = IMAGE_OPTIONAL_HEADER64;

struct OptionalRow {
    const char* caption;
    const char* edit;
    int digits;
    std::optional<std::uint64_t> (*pe32)(const Partial<OP32>&);
    // Null: the field does not exist in PE32+ and shows kNoField.
    std::optional<std::uint64_t> (*pe32plus)(const Partial<OP64>&);
    ButtonSpec button = {};
};

// The member of the same name in either layout.
template <auto Member32, auto Member64>
constexpr OptionalRow both(const char* caption, const char* edit, int digits, ButtonSpec button = {})
{
    return {caption, edit, digits, fieldValue<Member32, OP32>, fieldValue<Member64, OP64>, button};
}

// PE32+ has no BaseOfData: its ImageBase covers those bytes.
constexpr const char* kNoField = "00000000";

// In the optional header's field order: fifteen rows down the left column, then fifteen down the right.
constexpr int kOptionalLeftRows = 15;
constexpr OptionalRow kOptionalRows[] = {
    both<&OP32::Magic, &OP64::Magic>("Magic  (标志)", "Edit_Magic", 4,
        {"Btn_Magic", "解码 Magic", &TFrm_PE::Btn_Magic, &TFrm_PE::Btn_MagicClick}),
    both<&OP32::MajorLinkerVersion, &OP64::MajorLinkerVersion>(
        "MajorLinkerVersion  (链接程序的主版本号)", "Edit_MajorLinkerVersion", 2),
    both<&OP32::MinorLinkerVersion, &OP64::MinorLinkerVersion>(
        "MinorLinkerVersion  (链接程序的次版本号)", "Edit_MinorLinkerVersion", 2),
    both<&OP32::SizeOfCode, &OP64::SizeOfCode>("SizeOfCode  (所有含代码的节的总大小)", "Edit_SizeOfCode", 8),
    both<&OP32::SizeOfInitializedData, &OP64::SizeOfInitializedData>(
        "SizeOfInitializedData  (所有含已初始化数据的节的总大小)", "Edit_SizeOfInitializedData", 8),
    both<&OP32::SizeOfUninitializedData, &OP64::SizeOfUninitializedData>(
        "SizeOfUninitializedData  (所有含未初始化数据的节的大小)", "Edit_SizeOfUninitializedData", 8),
    both<&OP32::AddressOfEntryPoint, &OP64::AddressOfEntryPoint>(
        "AddressOfEntryPoint  (程序执行入口RVA)", "Edit_AddressOfEntryPoint", 8),
    both<&OP32::BaseOfCode, &OP64::BaseOfCode>("BaseOfCode  (代码的区块的起始RVA)", "Edit_BaseOfCode", 8),
    {"BaseOfData  (数据的区块的起始RVA)", "Edit_BaseOfData", 8, fieldValue<&OP32::BaseOfData, OP32>, nullptr},
    both<&OP32::ImageBase, &OP64::ImageBase>("ImageBase  (程序的首选装载地址)", "Edit_ImageBase", 8),
    both<&OP32::SectionAlignment, &OP64::SectionAlignment>(
        "SectionAlignment  (内存中的区块的对齐大小)", "Edit_SectionAlignment", 8),
    both<&OP32::FileAlignment, &OP64::FileAlignment>("FileAlignment  (文件中的区块的对齐大小)", "Edit_FileAlignment", 8),
    both<&OP32::MajorOperatingSystemVersion, &OP64::MajorOperatingSystemVersion>(
        "MajorOperatingSystemVersion  (要求操作系统最低版本号的主版本号)", "Edit_MajorOperatingSystemVersion", 4),
    both<&OP32::MinorOperatingSystemVersion, &OP64::MinorOperatingSystemVersion>(
        "MinorOperatingSystemVersion  (要求操作系统最低版本号的副版本号)", "Edit_MinorOperatingSystemVersion", 4),
    both<&OP32::MajorImageVersion, &OP64::MajorImageVersion>(
        "MajorImageVersion  (可运行于操作系统的主版本号)", "Edit_MajorImageVersion", 4),
    both<&OP32::MinorImageVersion, &OP64::MinorImageVersion>(
        "MinorImageVersion  (可运行于操作系统的次版本号)", "Edit_MinorImageVersion", 4),
    both<&OP32::MajorSubsystemVersion, &OP64::MajorSubsystemVersion>(
        "MajorSubsystemVersion  (要求最低子系统版本的主版本号)", "Edit_MajorSubsystemVersion", 4),
    both<&OP32::MinorSubsystemVersion, &OP64::MinorSubsystemVersion>(
        "MinorSubsystemVersion  (要求最低子系统版本的次版本号)", "Edit_MinorSubsystemVersion", 4),
    both<&OP32::Win32VersionValue, &OP64::Win32VersionValue>(
        "Win32VersionValue  (保留字段)", "Edit_Win32VersionValue", 8),
    both<&OP32::SizeOfImage, &OP64::SizeOfImage>("SizeOfImage  (映像装入内存后的总尺寸)", "Edit_SizeOfImage", 8),
    both<&OP32::SizeOfHeaders, &OP64::SizeOfHeaders>("SizeOfHeaders  (所有头 + 区块表的尺寸大小)", "Edit_SizeOfHeaders", 8),
    both<&OP32::CheckSum, &OP64::CheckSum>("CheckSum  (映像的校检和)", "Edit_CheckSum", 8),
    both<&OP32::Subsystem, &OP64::Subsystem>("Subsystem  (可执行文件期望的子系统)", "Edit_Subsystem", 4,
        {"Btn_Subsystem", "解码 Subsystem", &TFrm_PE::Btn_Subsystem, &TFrm_PE::Btn_SubsystemClick}),
    both<&OP32::DllCharacteristics, &OP64::DllCharacteristics>(
        "DllCharacteristics  (DllMain()函数何时被调用，默认为 0)", "Edit_DllCharacteristics", 4,
        {"Btn_DllCharacteristics", "解码 DllCharacteristics", &TFrm_PE::Btn_DllCharacteristics,
         &TFrm_PE::Btn_DllCharacteristicsClick}),
    both<&OP32::SizeOfStackReserve, &OP64::SizeOfStackReserve>(
        "SizeOfStackReserve  (初始化时的栈大小)", "Edit_SizeOfStackReserve", 8),
    both<&OP32::SizeOfStackCommit, &OP64::SizeOfStackCommit>(
        "SizeOfStackCommit  (初始化时实际提交的栈大小)", "Edit_SizeOfStackCommit", 8),
    both<&OP32::SizeOfHeapReserve, &OP64::SizeOfHeapReserve>(
        "SizeOfHeapReserve  (初始化时保留的堆大小)", "Edit_SizeOfHeapReserve", 8),
    both<&OP32::SizeOfHeapCommit, &OP64::SizeOfHeapCommit>(
        "SizeOfHeapCommit  (初始化时实际提交的堆大小)", "Edit_SizeOfHeapCommit", 8),
    both<&OP32::LoaderFlags, &OP64::LoaderFlags>("LoaderFlags  (与调试有关，默认为 0)", "Edit_LoaderFlags", 8),
    both<&OP32::NumberOfRvaAndSizes, &OP64::NumberOfRvaAndSizes>(
        "NumberOfRvaAndSizes  (下边数据目录的项数)", "Edit_NumberOfRvaAndSizes", 8),
};

// Design geometry of the scroll content.
constexpr int kContentWidth = 840;
constexpr int kPanel1Height = 45;
constexpr int kPanel2Height = 190;
constexpr int kPanel3DesignHeight = 632;
constexpr int kContentHeight = kPanel1Height + kPanel2Height + kPanel3DesignHeight;
constexpr int kEdit1Height = 9;
constexpr int kColumnX[] = {16, 430};
constexpr int kFirstRowY = 26;
constexpr int kRowPitch = 40;
constexpr int kCaptionHeight = 16;
constexpr int kCaptionWidth = 400;
constexpr int kEditHeight = 21;
constexpr int kFileEditWidth = 223;
constexpr int kOptionalEditWidth = 275;
constexpr int kButtonWidth = 25;
constexpr int kWheelStep = 25;

QFrame* makePanel(QWidget* parent, const QString& name)
{
    auto* panel = new QFrame(parent);
    nameControl(panel, name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Opaque, so Edit1 behind it stays unseen.
    panel->setAutoFillBackground(true);
    return panel;
}

QLabel* makeHeading(QWidget* parent, const QString& name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    nameControl(label, name);
    label->setGeometry(8, 6, 200, kCaptionHeight);
    return label;
}

} // namespace

TFrm_PE::TFrm_PE(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("Frm_PE"));
    setWindowTitle(QStringLiteral("NT映像头"));
    setFont(tahomaFont(11));
    resize(873, 605);

    auto* windowLayout = new QVBoxLayout(this);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    ScrollBox3 = new QScrollArea(this);
    nameControl(ScrollBox3, QStringLiteral("ScrollBox3"), QStringLiteral("NT映像头"));
    ScrollBox3->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The content follows the viewport's size; the layout's minimum keeps the full
    // height, so a taller window lets Panel3 stretch to the bottom instead.
    ScrollBox3->setWidgetResizable(true);
    windowLayout->addWidget(ScrollBox3);

    auto* content = new QWidget;
    content->setMinimumSize(kContentWidth, kContentHeight);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel1 = makePanel(content, QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kPanel1Height);
    column->addWidget(Panel1);
    Panel2 = makePanel(content, QStringLiteral("Panel2"));
    Panel2->setFixedHeight(kPanel2Height);
    column->addWidget(Panel2);
    Panel3 = makePanel(content, QStringLiteral("Panel3"));
    Panel3->setMinimumHeight(kPanel3DesignHeight);
    column->addWidget(Panel3, 1);

    Edit_Signature = readOnlyEdit(Panel1, QStringLiteral("Edit_Signature"));
    Edit_Signature->setGeometry(100, 12, 281, kEditHeight);
    captionFor(Panel1, QStringLiteral("Signature："), Edit_Signature)->setGeometry(16, 14, 80, kCaptionHeight);
    auto* peMark = new QLabel(QStringLiteral("PE标志"), Panel1);
    peMark->setTextFormat(Qt::PlainText);
    peMark->setGeometry(389, 14, 100, kCaptionHeight);

    // One caption-over-edit row, with its " ？" right of the edit when it has one.
    auto addRow = [this](QWidget* panel, int index, int leftRows, int editWidth, const char* caption,
                         const char* editName, const ButtonSpec& button) {
        const int col = index < leftRows ? 0 : 1;
        const int y = kFirstRowY + (col == 0 ? index : index - leftRows) * kRowPitch;
        QLineEdit* edit = readOnlyEdit(panel, QString::fromLatin1(editName));
        edit->setGeometry(kColumnX[col], y + kCaptionHeight, editWidth, kEditHeight);
        captionFor(panel, QString::fromUtf8(caption), edit)->setGeometry(kColumnX[col], y, kCaptionWidth, kCaptionHeight);
        if (button.name) {
            auto* b = new QPushButton(QStringLiteral(" ？"), panel);
            nameControl(b, QString::fromLatin1(button.name), QString::fromUtf8(button.decodes));
            b->setGeometry(kColumnX[col] + editWidth + 4, y + kCaptionHeight, kButtonWidth, kEditHeight);
            this->*button.member = b;
            connect(b, &QPushButton::clicked, this, button.click);
        }
        return edit;
    };

    Label_File = makeHeading(Panel2, QStringLiteral("Label_File"), QStringLiteral("文件头："));
    int index = 0;
    for (const FileRow& row : kFileRows) {
        QLineEdit* edit = addRow(Panel2, index++, kFileLeftRows, kFileEditWidth, row.caption, row.edit, row.button);
        if (row.member)
            this->*row.member = edit;
        m_fileEdits.push_back(edit);
    }

    Label_OPTIONAL = makeHeading(Panel3, QStringLiteral("Label_OPTIONAL"), QStringLiteral("可选映像头："));
    index = 0;
    for (const OptionalRow& row : kOptionalRows)
        m_optionalEdits.push_back(
            addRow(Panel3, index++, kOptionalLeftRows, kOptionalEditWidth, row.caption, row.edit, row.button));
    // The code at the entry point, from the edit's own context menu.
    for (QLineEdit* e : m_optionalEdits)
        if (e->objectName() == QLatin1String("Edit_AddressOfEntryPoint"))
            addDisassembleAction(e);

    Edit1 = readOnlyEdit(content, QStringLiteral("Edit1"));
    Edit1->setAccessibleName(QStringLiteral("空白"));
    // Our choice: it is never seen, so it takes no keyboard focus either.
    Edit1->setFocusPolicy(Qt::NoFocus);
    Edit1->setGeometry(0, kContentHeight - kEdit1Height, 121, kEdit1Height);

    QList<QLineEdit*> fields = m_fileEdits + m_optionalEdits;
    fields.push_back(Edit_Signature);
    offerBytesOnEdits(this, fields, [this](const QLineEdit* edit) { return headerFieldBytes(m_mem, edit); });

    ScrollBox3->setWidget(content);
    // Wheel events over the content bubble up to the viewport.
    ScrollBox3->viewport()->installEventFilter(this);
}

void TFrm_PE::FormShow()
{
    Edit1->lower();

    // The tag is evaluated anew for each decision, and each evaluation on an
    // unsupported Magic shows its message: four in all for such an image.
    // Every field is shown when its own bytes lie inside the buffer: a cut file
    // shows the fields before the cut.
    const ByteView view = m_mem.view();
    if (GetOS(view, m_sink) == "X86") {
        if (const auto signature = fieldOf(GetNTHeader(view), &IMAGE_NT_HEADERS32::Signature))
            Edit_Signature->setText(hexText(*signature, 8));
    } else if (GetOS(view, m_sink) == "X64") {
        if (const auto signature = fieldOf(GetNTHeader64(view), &IMAGE_NT_HEADERS64::Signature))
            Edit_Signature->setText(hexText(*signature, 8));
    }

    // One layout for PE32 and PE32+: filled whatever the tag.
    if (const auto NT_FILE = GetFILEHeader(view)) {
        int index = 0;
        for (const FileRow& row : kFileRows) {
            if (const auto value = row.value(*NT_FILE))
                m_fileEdits[index]->setText(hexText(*value, row.digits));
            ++index;
        }
    }

    if (GetOS(view, m_sink) == "X86") {
        if (const auto OP = GetOPTIONALHeader(view)) {
            int index = 0;
            for (const OptionalRow& row : kOptionalRows) {
                if (const auto value = row.pe32(*OP))
                    m_optionalEdits[index]->setText(hexText(*value, row.digits));
                ++index;
            }
        }
    } else if (GetOS(view, m_sink) == "X64") {
        if (const auto OP64 = GetOPTIONALHeader64(view)) {
            int index = 0;
            for (const OptionalRow& row : kOptionalRows) {
                if (!row.pe32plus) {
                    // Our choice: the fixed text stands beside ImageBase, whose bytes
                    // take BaseOfData's place: it is shown when ImageBase is.
                    if (OP64->has(&OP64::ImageBase))
                        m_optionalEdits[index]->setText(QString::fromLatin1(kNoField));
                } else if (const auto value = row.pe32plus(*OP64)) {
                    m_optionalEdits[index]->setText(hexText(*value, row.digits));
                }
                ++index;
            }
        }
    }
}

bool TFrm_PE::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ScrollBox3->viewport() && event->type() == QEvent::Wheel) {
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        // Our choice: a purely sideways wheel is left to the scroll box.
        if (dy == 0)
            return false;
        if (dy < 0)
            ScrollBox3MouseWheelDown();
        else
            ScrollBox3MouseWheelUp();
        event->accept();
        return true;
    }
    return FormWindow::eventFilter(watched, event);
}

// One fixed step per wheel event, whatever the wheel's delta; the scroll bar
// keeps the position inside its range.
void TFrm_PE::ScrollBox3MouseWheelDown()
{
    QScrollBar* bar = ScrollBox3->verticalScrollBar();
    bar->setValue(bar->value() + kWheelStep);
}

void TFrm_PE::ScrollBox3MouseWheelUp()
{
    QScrollBar* bar = ScrollBox3->verticalScrollBar();
    bar->setValue(bar->value() - kWheelStep);
}

void TFrm_PE::Btn_MachineClick() { showModeless(new Tfrm_Machine(m_mem, m_sink)); }
void TFrm_PE::Btn_CharaClick() { showModeless(new Tfrm_Characteristics(m_mem, m_sink)); }
void TFrm_PE::Btn_MagicClick() { showModeless(new TFrm_Magic(m_mem, m_sink)); }
void TFrm_PE::Btn_SubsystemClick() { showModeless(new Tfrm_Subsystem(m_mem, m_sink)); }
void TFrm_PE::Btn_DllCharacteristicsClick() { showModeless(new Tfrm_DllCharacteristics(m_mem, m_sink)); }

void TFrm_PE::Btn_TimeClick()
{
    const QString text = Edit_TimeDateStamp->text();
    // A zero stamp has no date to show.
    if (text == QStringLiteral("00000000"))
        return;
    // The stamp the view shows, not the buffer's: a later load does not change
    // it. An edit left empty (the stamp's bytes not in the buffer) does not
    // convert and reaches the error report like any other such text.
    guarded([&] { Tfrm_TimedateStamp::showFor(m_sink, text, QStringLiteral("文件创建时间")); });
}

} // namespace vellumark
