#include "views/address/Unit_frm_ADDR.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "widgets/BytesMenu.h"
#include "widgets/DisasmAction.h"
#include "widgets/UiCommon.h"
#include "core/image/AddressCalc.h"
#include "core/text/HexFormat.h"
#include "core/text/Messages.h"
#include "core/image/Unit_main.h"

namespace vellumark {

namespace {

constexpr int kFontPx = 13;
constexpr int kCaptionX = 24;
constexpr int kCaptionWidth = 72;
constexpr int kEditX = 100;
constexpr int kEditWidth = 260;
constexpr int kButtonX = 376;
constexpr int kRowHeight = 23;

// The hex digits and backspace type into an address edit; every other
// character is dropped before the edit sees it.
bool isDiscarded(const QKeyEvent& key)
{
    const QString text = key.text();
    if (text.isEmpty())
        return false;
    // Delete, Tab and Backtab type nothing into the edit even where the platform
    // gives them a control character as text; Delete edits and Tab moves focus.
    if (key.key() == Qt::Key_Delete || key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab)
        return false;
    const char16_t c = text.at(0).unicode();
    const bool allowed = c == 0x08 || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    return !allowed;
}

// One address row: the caption left of its edit.
QLineEdit* addressEdit(QWidget* parent, const QString& objectName, const QString& caption, int maxLength, int y)
{
    auto* edit = new QLineEdit(parent);
    nameControl(edit, objectName);
    edit->setMaxLength(maxLength);
    // Text composed by an input method would arrive without key presses and
    // pass the filter: the address edits take plain keys only.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->setFont(tahomaFont(kFontPx));
    edit->setGeometry(kEditX, y, kEditWidth, kRowHeight);
    QLabel* label = captionFor(parent, caption, edit);
    label->setFont(tahomaFont(kFontPx));
    label->setGeometry(kCaptionX, y, kCaptionWidth, kRowHeight);
    return edit;
}

QPushButton* calcButton(QWidget* parent, const QString& objectName, const QString& accessibleName, int y)
{
    auto* button = new QPushButton(QStringLiteral("计算"), parent);
    // Three buttons share one caption: the accessible name tells them apart.
    nameControl(button, objectName, accessibleName);
    button->setGeometry(kButtonX, y - 1, 75, kRowHeight + 2);
    return button;
}

} // namespace

TFrm_Addr::TFrm_Addr(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setWindowTitle(QStringLiteral("地址计算"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(495, 271);

    Label1 = valueLabel(this, QStringLiteral("Label1"), QStringLiteral("ImageBase"));
    Label1->setText(QStringLiteral("ImageBase:"));
    Label1->setGeometry(kCaptionX, 16, 300, kRowHeight);

    // The captions end in two blanks.
    LabeledEdit_VA = addressEdit(this, QStringLiteral("LabeledEdit_VA"), QStringLiteral("VA :  "), 16, 52);
    LabeledEdit_RVA = addressEdit(this, QStringLiteral("LabeledEdit_RVA"), QStringLiteral("RVA :  "), 8, 88);
    LabeledEdit_Offset =
        addressEdit(this, QStringLiteral("LabeledEdit_Offset"), QStringLiteral("Offset :  "), 8, 124);

    Btn_VA = calcButton(this, QStringLiteral("Btn_VA"), QStringLiteral("计算 VA"), 52);
    Btn_RVA = calcButton(this, QStringLiteral("Btn_RVA"), QStringLiteral("计算 RVA"), 88);
    Btn_Offset = calcButton(this, QStringLiteral("Btn_Offset"), QStringLiteral("计算 Offset"), 124);

    LabeledEdit1 = readOnlyEdit(this, QStringLiteral("LabeledEdit1"));
    LabeledEdit1->setFont(tahomaFont(kFontPx));
    LabeledEdit1->setGeometry(kCaptionX, 180, 200, kRowHeight);
    QLabel* sectionCaption = captionFor(this, QStringLiteral("所在区块："), LabeledEdit1);
    sectionCaption->setFont(tahomaFont(kFontPx));
    sectionCaption->setGeometry(kCaptionX, 160, 200, 18);

    LabeledEdit2 = readOnlyEdit(this, QStringLiteral("LabeledEdit2"));
    LabeledEdit2->setFont(tahomaFont(kFontPx));
    LabeledEdit2->setGeometry(kCaptionX, 230, 447, kRowHeight);
    QLabel* bytesCaption = captionFor(this, QStringLiteral("字节："), LabeledEdit2);
    bytesCaption->setFont(tahomaFont(kFontPx));
    bytesCaption->setGeometry(kCaptionX, 210, 200, 18);

    for (QLineEdit* edit : {LabeledEdit_VA, LabeledEdit_RVA, LabeledEdit_Offset})
        edit->installEventFilter(this);
    // The result's sixteen bytes in the hex view, from the offset shown.
    offerBytesOnEdits(this, {LabeledEdit_Offset, LabeledEdit2}, [this](const QLineEdit*) -> std::optional<BytesOf> {
        const auto offset = parseHex64(toCore(LabeledEdit_Offset->text()));
        if (!offset)
            return std::nullopt;
        return BytesOf{*offset, 16};
    });

    connect(Btn_VA, &QPushButton::clicked, this, &TFrm_Addr::Btn_VAClick);
    connect(Btn_RVA, &QPushButton::clicked, this, &TFrm_Addr::Btn_RVAClick);
    connect(Btn_Offset, &QPushButton::clicked, this, &TFrm_Addr::Btn_OffsetClick);
    // The code at the RVA the calculator shows.
    addDisassembleAction(LabeledEdit_RVA);
}

void TFrm_Addr::FormShow()
{
    const ByteView view = m_mem.view();
    // The tag is tested for "X86" and, failing that, evaluated again for "X64":
    // an unsupported Magic shows its message twice and the design text stays.
    // An ImageBase outside the buffer keeps the design text too.
    if (GetOS(view, m_sink) == "X86") {
        if (auto imageBase = fieldOf(GetOPTIONALHeader(view), &IMAGE_OPTIONAL_HEADER32::ImageBase))
            Label1->setText(QStringLiteral("ImageBase: ") + hexText(*imageBase, 8));
    } else if (GetOS(view, m_sink) == "X64") {
        if (auto imageBase = fieldOf(GetOPTIONALHeader64(view), &IMAGE_OPTIONAL_HEADER64::ImageBase))
            Label1->setText(QStringLiteral("ImageBase: ") + hexText(*imageBase, 8));
    }
}

std::optional<std::uint64_t> TFrm_Addr::enteredValue(const QLineEdit* edit)
{
    if (edit->text().isEmpty())
        return std::nullopt;
    const ByteView view = m_mem.view();
    const std::string text = toCore(edit->text());
    // A text that does not convert (a paste the key filter never saw, or more
    // than 8 digits for a PE32 image) throws to the error report.
    if (GetOS(view, m_sink) == "X86")
        return hexToUInt32(text);
    if (GetOS(view, m_sink) == "X64")
        return hexToUInt64(text);
    return std::nullopt;
}

void TFrm_Addr::Btn_VAClick()
{
    guarded([this] {
        if (auto va = enteredValue(LabeledEdit_VA))
            VAToFOffset(*va);
    });
}

void TFrm_Addr::Btn_RVAClick()
{
    guarded([this] {
        // A PE32+ value is read in 64 bits; the low 32 bits are the RVA.
        if (auto rva = enteredValue(LabeledEdit_RVA))
            RVAToFOffset(static_cast<std::uint32_t>(*rva));
    });
}

void TFrm_Addr::Btn_OffsetClick()
{
    guarded([this] {
        if (auto offset = enteredValue(LabeledEdit_Offset))
            FOffsetTORVA(static_cast<std::uint32_t>(*offset));
    });
}

void TFrm_Addr::VAToFOffset(std::uint64_t Va)
{
    showResult(calcFromVa(m_mem.view(), Va));
}

void TFrm_Addr::RVAToFOffset(std::uint32_t RVA)
{
    showResult(calcFromRva(m_mem.view(), RVA));
}

void TFrm_Addr::FOffsetTORVA(std::uint32_t Offset)
{
    showResult(calcFromOffset(m_mem.view(), Offset));
}

void TFrm_Addr::showResult(const std::optional<CalcResult>& result)
{
    if (!result) {
        m_sink.message(msg::kPhysicalOutOfRange);
        return;
    }
    // Every direction rewrites all three addresses, the entered one included:
    // 401a comes back as 0000401A. The address edits hold at most 8 digits for
    // an RVA or offset, so the entered text and the value passed in agree.
    LabeledEdit_VA->setText(hexText(result->va, result->platform == Platform::X64 ? 16 : 8));
    LabeledEdit_RVA->setText(hexText(result->rva, 8));
    LabeledEdit_Offset->setText(hexText(result->offset, 8));
    // Each name byte is the character with the same code.
    LabeledEdit1->setText(QString::fromLatin1(result->sectionName.data(),
                                              static_cast<qsizetype>(result->sectionName.size())));
    QString bytes;
    for (std::uint8_t b : result->bytes)
        bytes += hexText(b, 2) + QLatin1Char(' ');
    LabeledEdit2->setText(bytes);
}

bool TFrm_Addr::LabeledEdit_VAKeyPress(const QKeyEvent& key) { return isDiscarded(key); }
bool TFrm_Addr::LabeledEdit_RVAKeyPress(const QKeyEvent& key) { return isDiscarded(key); }
bool TFrm_Addr::LabeledEdit_OffsetKeyPress(const QKeyEvent& key) { return isDiscarded(key); }

bool TFrm_Addr::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl+C, Ctrl+X and Ctrl+V arrive here as control characters before the
    // edit turns them into clipboard actions, so they are dropped too. A paste
    // from the context menu is not a key press and gets through.
    if (event->type() == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (watched == LabeledEdit_VA)
            return LabeledEdit_VAKeyPress(key);
        if (watched == LabeledEdit_RVA)
            return LabeledEdit_RVAKeyPress(key);
        if (watched == LabeledEdit_Offset)
            return LabeledEdit_OffsetKeyPress(key);
    }
    return FormWindow::eventFilter(watched, event);
}

} // namespace vellumark
