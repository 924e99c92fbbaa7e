/*
 * Shows the fields of an image's CLR runtime header and, below them, the metadata root with its
 * stream headers. FormShow reads the header once; each field is either a value or absent, and that
 * difference decides what the grid and the listing show. The grid is filled by index, so kRows,
 * kCor20Fields and the field constants must agree on one order.
 */
#include "views/runtime/Unit_frm_COM_DESCRIPTOR.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

#include "core/directories/ClrHeader.h"
#include "core/image/ImageLayout.h"
#include "core/text/HexFormat.h"
#include "widgets/FieldGrid.h"
#include "widgets/ListingView.h"
#include "widgets/UiCommon.h"

namespace vellumark {

namespace {
// In the order of kCor20Fields.
const FieldRow kRows[] = {
    {"Edit_cb", "cb", "本结构的大小（字节）"},
    {"Edit_MajorRuntimeVersion", "MajorRuntimeVersion", "所需运行时的主版本号"},
    {"Edit_MinorRuntimeVersion", "MinorRuntimeVersion", "所需运行时的次版本号"},
    {"Edit_MetaDataRVA", "MetaDataRVA", "元数据的RVA"},
    {"Edit_MetaDataSize", "MetaDataSize", "元数据的大小"},
    {"Edit_Flags", "Flags", "运行时映像标志"},
    {"Edit_EntryPointToken", "EntryPointToken", "入口点方法或文件的元数据标记"},
    {"Edit_ResourcesRVA", "ResourcesRVA", "托管资源的RVA"},
    {"Edit_ResourcesSize", "ResourcesSize", "托管资源的大小"},
    {"Edit_StrongNameSignatureRVA", "StrongNameSignatureRVA", "强名称签名的RVA"},
    {"Edit_StrongNameSignatureSize", "StrongNameSignatureSize", "强名称签名的大小"},
    {"Edit_CodeManagerTableRVA", "CodeManagerTableRVA", "代码管理器表的RVA（保留，为0）"},
    {"Edit_CodeManagerTableSize", "CodeManagerTableSize", "代码管理器表的大小（保留，为0）"},
    {"Edit_VTableFixupsRVA", "VTableFixupsRVA", "虚表修正数组的RVA"},
    {"Edit_VTableFixupsSize", "VTableFixupsSize", "虚表修正数组的大小"},
    {"Edit_ExportAddressTableJumpsRVA", "ExportAddressTableJumpsRVA", "导出地址表跳转的RVA（保留，为0）"},
    {"Edit_ExportAddressTableJumpsSize", "ExportAddressTableJumpsSize", "导出地址表跳转的大小（保留，为0）"},
    {"Edit_ManagedNativeHeaderRVA", "ManagedNativeHeaderRVA", "托管本机头的RVA（预编译映像）"},
    {"Edit_ManagedNativeHeaderSize", "ManagedNativeHeaderSize", "托管本机头的大小"},
};
// Catches a row that is missing or one too many, but not two rows that have changed places; the
// order has to be kept by hand.
static_assert(std::size(kRows) == kCor20FieldCount);
} // namespace

Tfrm_COM_DESCRIPTOR::Tfrm_COM_DESCRIPTOR(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_COM_DESCRIPTOR"));
    setWindowTitle(QStringLiteral("COM信息"));
    setFont(tahomaFont(11));
    resize(880, 680);

    // Builds one edit per row of kRows; FormShow later addresses them by the same index.
    Fields = new FieldGrid(kRows, this);
    Memo1 = new ListingView(this);
    nameControl(Memo1, QStringLiteral("Memo1"), QStringLiteral("元数据根和流头"));
    Memo1->setFont(monospaceFont(13));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Fields);
    layout->addWidget(Memo1, 1);
}

void Tfrm_COM_DESCRIPTOR::FormShow()
{
    // No box here: the launcher has checked the layout, and what cannot be read says so in its place.
    const LoaderImage& image = loaderOf(m_mem);
    const ClrHeader h = readClrHeader(image);
    const QString notInFile = QString::fromUtf8(kNotInFileText);
    // Our choice: a field whose bytes are not in the file says so in its edit.
    for (int k = 0; k < kCor20FieldCount; ++k) {
        const auto& v = h.fields[static_cast<std::size_t>(k)];
        // The value is widened to 64 bits for the grid, but the digits shown follow the field's
        // own size: 2 bytes give 4 digits, 4 bytes give 8.
        Fields->setHexOr(k, v ? std::optional<std::uint64_t>(*v) : std::nullopt,
                         kCor20Fields[static_cast<std::size_t>(k)].bytes * 2, notInFile);
    }
    // Tests whether the field was read, not whether it is zero, so flags of 0 still get their
    // description.
    if (const auto& flags = h.fields[kCor20Flags])
        Fields->setDescription(kCor20Flags,
                               QStringLiteral("运行时映像标志：") + QString::fromStdString(clrFlagNames(*flags)));
    if (h.nativeEntryPoint()) {
        // The field then holds the RVA of native code, not a metadata token.
        Fields->caption(kCor20EntryPoint)->setText(QStringLiteral("EntryPointRVA"));
        Fields->setDescription(kCor20EntryPoint, QStringLiteral("本机入口点的RVA（NATIVE_ENTRYPOINT）"));
    }

    TextLines lines;
    // Three cases, from the outside in: no header position, so the directory entry's RVA is named
    // if it could be read; both metadata fields present, so the root is listed; or one of them
    // absent, so that there is no place to read from. A metadata RVA or size of 0 counts as
    // present and goes to metadataRootLines.
    if (!h.rva) {
        const DataDirectoryEntry e = image.directory(kComDescriptorDirectory);
        lines.add("IMAGE_COR20_HEADER" +
                  (e.VirtualAddress ? " RVA " + formatHex(*e.VirtualAddress, 8) : std::string()) + kNotInFileText);
    } else if (h.fields[kCor20MetaDataRva] && h.fields[kCor20MetaDataSize]) {
        lines = metadataRootLines(image, *h.fields[kCor20MetaDataRva], *h.fields[kCor20MetaDataSize]);
    } else {
        lines.add(std::string("MetaData: ") + kNotInFileText);
    }
    // The lines are moved into a shared constant object, so the listing cannot change once Memo1
    // has it.
    Memo1->setListing(std::make_shared<const TextLines>(std::move(lines)));
}

} // namespace vellumark
