/*
 * Shows the delay-loaded modules of the loaded file one at a time: a combo box picks the module, a
 * grid shows the eight fields of its descriptor and a listing shows its functions. The constructor
 * only builds and connects the widgets; FormShow fills the combo box and shows the first module,
 * and each later pick goes through the same showDescriptor. The combo index is the only link from
 * a list item to its descriptor, which is read again from the buffer at each selection. Problems
 * met while reading the list and while reading the selection end up together in one notes label.
 */
#include "views/directories/Unit_frm_DELAY_IMPORT.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

#include "core/directories/DelayImportListing.h"
#include "core/image/ImageLayout.h"
#include "widgets/FieldGrid.h"
#include "widgets/ListingView.h"
#include "widgets/RowBytes.h"
#include "widgets/UiCommon.h"

namespace vellumark {

namespace {

// The order is fixed by showDescriptor, which writes by position: row 0 is Attributes, whose
// description it may also replace, and row 7 is TimeDateStamp. A field added or moved here needs
// the same change in its values array and in its loop count of 8.
const FieldRow kFields[] = {
    {"Edit_Attributes", "Attributes", "属性：位 0 为 1 时各地址字段是 RVA"},
    {"Edit_DllNameRVA", "DllNameRVA", "RVA，指向被延迟载入的DLL文件名"},
    {"Edit_ModuleHandleRVA", "ModuleHandleRVA", "RVA，指向保存模块句柄的位置"},
    {"Edit_ImportAddressTableRVA", "ImportAddressTableRVA", "RVA，指向延迟载入的导入地址表"},
    {"Edit_ImportNameTableRVA", "ImportNameTableRVA", "RVA，指向导入名称表"},
    {"Edit_BoundImportAddressTableRVA", "BoundImportAddressTableRVA", "RVA，指向可选的绑定导入地址表"},
    {"Edit_UnloadInformationTableRVA", "UnloadInformationTableRVA", "RVA，指向可选的卸载信息表"},
    {"Edit_TimeDateStamp", "TimeDateStamp", "绑定的DLL的时间标志，未绑定时为0"},
};

} // namespace

// Reads nothing from mem yet; the fill waits for FormShow. Only a reference is kept, so the buffer
// must outlive the window.
Tfrm_DELAY_IMPORT::Tfrm_DELAY_IMPORT(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_DELAY_IMPORT"));
    setWindowTitle(QStringLiteral("延迟载入描述"));
    setFont(tahomaFont(11));
    resize(760, 620);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(4);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 0, 8, 0);
    ComboBoxEx1 = new QComboBox(this);
    nameControl(ComboBoxEx1, QStringLiteral("ComboBoxEx1"));
    ComboBoxEx1->setAccessibleDescription(QStringLiteral("ComboBoxEx1: 延迟载入的模块"));
    ComboBoxEx1->setEditable(false);
    ComboBoxEx1->setMinimumWidth(260);
    top->addWidget(captionFor(this, QStringLiteral("DllName"), ComboBoxEx1));
    top->addWidget(ComboBoxEx1);
    top->addStretch(1);
    layout->addLayout(top);

    Fields = new FieldGrid(kFields, this, 1);
    layout->addWidget(Fields);

    // Our choice: what could not be read, and that an old descriptor holds
    // VAs, is said in a label between the fields and the function list.
    Label_Notes = notesLabel(this);
    Label_Notes->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(Label_Notes);

    Memo1 = new ListingView(this);
    nameControl(Memo1, QStringLiteral("Memo1"), QStringLiteral("延迟载入函数列表"));
    Memo1->setAccessibleDescription(QStringLiteral("Memo1: 延迟载入函数列表"));
    Memo1->setFont(monospaceFont(13));
    layout->addWidget(Memo1, 1);

    // activated comes only from a user's pick, not from clear() or setCurrentIndex(), so FormShow
    // can refill the box without running this handler.
    connect(ComboBoxEx1, &QComboBox::activated, this, [this](int index) { guarded([&] { ComboBoxEx1Select(index); }); });
    // The module picked now, in the file loaded now.
    offerRowBytes(
        Memo1,
        [this](const QModelIndex& row) -> std::optional<RowStructure> {
            const int module = ComboBoxEx1->currentIndex();
            // An empty box has index -1, which the cast to std::uint64_t would turn into a huge
            // module number, so it is turned away first.
            if (!row.isValid() || module < 0)
                return std::nullopt;
            return delayRowStructure(m_mem.layout()->loader(), static_cast<std::uint64_t>(module),
                                     static_cast<std::size_t>(row.row()));
        },
        sayInNotes(Label_Notes));
}

void Tfrm_DELAY_IMPORT::FormShow()
{
    const DelayImportTable table = delayImportTable(loaderOf(m_mem));
    // What the list could not read stays said beside every pick from it.
    m_listNotes = joinedLines(table.problems);
    ComboBoxEx1->clear();
    // A module without a readable name still gets an item, because an item's position is the index
    // its descriptor is later read by; skipping one would shift all that follow.
    for (const DelayImportModule& m : table.modules) {
        ComboBoxEx1->addItem(m.name ? QString::fromLocal8Bit(m.name->data(), static_cast<qsizetype>(m.name->size()))
                                    : QString::fromUtf8(kNotInFileText));
    }
    // Selecting without the select event.
    ComboBoxEx1->setCurrentIndex(ComboBoxEx1->count() > 0 ? 0 : -1);
    // The selection above raises no activated signal, so the first descriptor is shown by a direct
    // call. With no modules, -1 empties the fields and leaves just the list's notes.
    showDescriptor(ComboBoxEx1->count() > 0 ? 0 : -1);
}

void Tfrm_DELAY_IMPORT::ComboBoxEx1Select(int index)
{
    showDescriptor(index);
}

void Tfrm_DELAY_IMPORT::showDescriptor(int index)
{
    // Both are emptied before anything is read, or a descriptor that can't be read would leave the
    // previous module's values on screen.
    Fields->clear();
    Memo1->clearListing();
    // A selection reads the file loaded now, whatever the list was built from.
    const auto image = sharedLoaderOf(m_mem);
    // A negative index never reaches the cast. The same image object goes on to the function list
    // below, so fields and functions come from one reading.
    const auto descriptor = index >= 0 ? delayDescriptorAt(*image, static_cast<std::uint64_t>(index)) : std::nullopt;
    QStringList notes;
    if (!m_listNotes.isEmpty())
        notes << m_listNotes;
    // With no module to show, the list's own notes say it all.
    if (!descriptor && index >= 0) {
        // The picked module has no descriptor in the buffer as it is now. The table's problems are
        // read again and added only when they differ from the list's own, so the same text isn't
        // shown twice.
        const QString now = joinedLines(delayImportTable(*image).problems);
        if (!now.isEmpty() && now != m_listNotes)
            notes << now;
    } else if (descriptor) {
        const DelayDescriptorFields& d = *descriptor;
        const std::uint32_t values[] = {d.Attributes,
                                        d.DllNameRVA,
                                        d.ModuleHandleRVA,
                                        d.ImportAddressTableRVA,
                                        d.ImportNameTableRVA,
                                        d.BoundImportAddressTableRVA,
                                        d.UnloadInformationTableRVA,
                                        d.TimeDateStamp};
        for (int i = 0; i < 8; ++i)
            Fields->setHex(i, values[i], 8);
        if (holdsVas(d))
            Fields->setDescription(0, QStringLiteral("位 0 为 0：旧式描述符，各地址字段是 VA"));
        auto functions = std::make_shared<DelayImportFunctions>(m_mem.share(), image, d);
        if (!functions->problems().empty())
            notes << joinedLines(functions->problems());
        // Handing over the list comes last, since functions must not be used once it has been
        // moved from.
        Memo1->setListing(std::move(functions));
    }
    // Runs on every path, with empty text too, so that notes about an earlier module don't linger.
    showNotes(Label_Notes, notes.join(QLatin1Char('\n')));
}

} // namespace vellumark
