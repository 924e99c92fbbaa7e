/*
 * Shows a file's TLS directory: its six fields in a grid and its callbacks in a listing below. The
 * constructor only builds the controls; FormShow reads the directory once and fills both from that
 * one result. The listing also offers a disassemble action, which takes its address from the text
 * of the chosen line.
 */
#include "views/runtime/Unit_frm_TLS.h"

#include <QLabel>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "core/image/LoaderRva.h"
#include "core/directories/TlsDirectory.h"
#include "widgets/FieldGrid.h"
#include "widgets/DisasmAction.h"
#include "widgets/ListingView.h"
#include "widgets/UiCommon.h"

namespace vellumark {

namespace {

// Rows of kFields, in the same order: an entry moved in one must move in the other, or values land
// beside the wrong caption.
enum Row { kStart, kEnd, kIndex, kCallBacks, kZeroFill, kCharacteristics };

const FieldRow kFields[] = {
    {"Edit_StartAddressOfRawData", "StartAddressOfRawData", "TLS 模板数据的起始地址 (VA)"},
    {"Edit_EndAddressOfRawData", "EndAddressOfRawData", "TLS 模板数据的结束地址 (VA)"},
    {"Edit_AddressOfIndex", "AddressOfIndex", "加载器存放 TLS 索引的位置 (VA)"},
    {"Edit_AddressOfCallBacks", "AddressOfCallBacks", "以零结尾的 TLS 回调函数指针数组 (VA)"},
    {"Edit_SizeOfZeroFill", "SizeOfZeroFill", "模板数据之后填零的字节数"},
    {"Edit_Characteristics", "Characteristics", "位 20 到 23 为对齐方式"},
};

} // namespace

Tfrm_TLS::Tfrm_TLS(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_TLS"));
    setWindowTitle(QStringLiteral("TLS目录"));
    setFont(tahomaFont(11));
    resize(620, 440);

    Fields = new FieldGrid(kFields, this);

    auto* heading = new QLabel(QStringLiteral("回调函数 (VA  RVA  节):"), this);
    heading->setTextFormat(Qt::PlainText);
    Memo1 = new ListingView(this);
    nameControl(Memo1, QStringLiteral("Memo1"), QStringLiteral("TLS回调函数"));
    Memo1->setFont(cjkMonospaceFont(13, QStringLiteral("新宋体")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(Fields);
    layout->addWidget(heading);
    layout->addWidget(Memo1, 1);
    // A callback line's RVA, its second word.
    addDisassembleAction(Memo1, [this](int row) { return rvaInColumn(Memo1->lineText(row), 1); });
}

void Tfrm_TLS::FormShow()
{
    const TlsDirectory tls = readTlsDirectory(m_mem);
    // The grid and the listing stay as the constructor left them.
    if (tls.platform == Platform::Unknown)
        return;
    // The four address fields are as wide as a pointer, so 16 hex digits in a 64-bit image and 8
    // otherwise; the last two fields are 32 bits in both.
    const int pointerDigits = tls.platform == Platform::X64 ? 16 : 8;
    const TlsFields& f = tls.fields;
    // Once the data directory names a TLS directory, a field not in the file says so.
    const QString missing = tls.named ? fromCore(kNotInFileText) : QString();
    // Generic, so that one helper takes every field's optional and widens its value to 64 bits; an
    // empty one shows the missing text.
    const auto show = [&](int row, const auto& value, int digits) {
        Fields->setHexOr(row, value ? std::optional<std::uint64_t>(*value) : std::nullopt, digits, missing);
    };
    show(kStart, f.StartAddressOfRawData, pointerDigits);
    show(kEnd, f.EndAddressOfRawData, pointerDigits);
    show(kIndex, f.AddressOfIndex, pointerDigits);
    show(kCallBacks, f.AddressOfCallBacks, pointerDigits);
    show(kZeroFill, f.SizeOfZeroFill, 8);
    show(kCharacteristics, f.Characteristics, 8);
    if (f.Characteristics)
        Fields->setDescription(kCharacteristics, fromCore(tlsAlignmentText(*f.Characteristics)));
    // The listing gets a copy of its own, because tls ends with this call.
    Memo1->setListing(std::make_shared<const TlsCallbacks>(tls.callbacks));
}

} // namespace vellumark
