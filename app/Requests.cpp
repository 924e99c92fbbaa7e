// How the main window serves the views' requests: "show these bytes" opens or
// raises the hex view of the file loaded now; "show this structure" opens the
// view that shows it, as its button or row does; "find the calls" opens a
// disassembly that searches for them.
#include <QAbstractItemModel>
#include <QLineEdit>
#include <QTreeView>

#include "app/Unit_main.h"
#include "core/image/ImageLayout.h"
#include "views/directories/Unit_frm_DIRCTORY.h"
#include "views/disasm/Unit_frm_DISASM.h"
#include "views/headers/Unit_frm_DOS.h"
#include "views/headers/Unit_frm_PE.h"
#include "views/hex/Unit_frm_HEX.h"
#include "views/sections/Unit_frm_SECTION.h"
#include "widgets/UiCommon.h"

namespace vellumark {

Tfrm_HEX* TFrm_main::hexView()
{
    if (Edit1->text().isEmpty())
        return nullptr;
    auto* hex = qobject_cast<Tfrm_HEX*>(m_hexView.data());
    // A window opened on an earlier load keeps its file; the file loaded now gets its own.
    if (!hex || hex->layout() != mem.layout()) {
        hex = new Tfrm_HEX(mem, sink);
        m_hexView = hex;
        showModeless(hex);
    }
    hex->raise();
    hex->activateWindow();
    return hex;
}

bool TFrm_main::showBytes(std::uint64_t offset, std::uint64_t length)
{
    Tfrm_HEX* hex = hexView();
    if (hex)
        hex->showRange(offset, length);
    return hex != nullptr;
}

bool TFrm_main::showRvaBytes(std::uint32_t rva, std::uint64_t length)
{
    Tfrm_HEX* hex = hexView();
    if (hex)
        hex->showRvaRange(rva, length);
    return hex != nullptr;
}

bool TFrm_main::showStructure(Structure kind, int index)
{
    if (Edit1->text().isEmpty())
        return false;
    switch (kind) {
    case Structure::DosHeader:
        Btn_DOSClick();
        return true;
    case Structure::NtHeaders:
        Btn_PEClick();
        return true;
    case Structure::SectionTable:
        Btn_SECTIONClick();
        return true;
    case Structure::Section: {
        auto* view = launch<TFrm_SECTION>(QStringLiteral("节表信息__"));
        if (view && view->ListView1->model()) {
            const QModelIndex row = view->ListView1->model()->index(index, 0);
            if (row.isValid())
                view->ListView1->setCurrentIndex(row);
        }
        return view != nullptr;
    }
    case Structure::Directory:
        for (const DirectoryLauncher& launcher : Tfrm_DIRCTORY::launchers()) {
            if (launcher.entry == index) {
                launcher.open(mem, sink);
                return true;
            }
        }
        return false;
    }
    return false;
}

bool TFrm_main::findCalls(std::uint32_t iatSlotRva)
{
    if (Edit1->text().isEmpty())
        return false;
    // Our choice: a new window at the entry point, so the search covers the
    // code section that holds it (a DLL's first code section when it has none).
    Tfrm_DISASM* view = nullptr;
    reportErrors(sink, [&] { view = Tfrm_DISASM::open(mem, sink); });
    if (view)
        view->findCalls(iatSlotRva);
    return true;
}

} // namespace vellumark
