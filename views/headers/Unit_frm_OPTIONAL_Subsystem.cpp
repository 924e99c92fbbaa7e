/*
 * Builds a fixed-size dialog with one radio item per known Subsystem code, then marks the one
 * matching the loaded image when the form is shown.
 */
#include "views/headers/Unit_frm_OPTIONAL_Subsystem.h"

#include "widgets/UiCommon.h"
#include "core/image/Unit_main.h"

namespace vellumark {

namespace {
// In item order. Values 4 and 6 have no item, so from item 4 on an item's
// number is not the value it stands for.
constexpr decoder::CodeText kItems[] = {
    {0, "IMAGE_SUBSYSTEM_UNKNOWN  <未知的子系统>"},
    {1, "IMAGE_SUBSYSTEM_NATIVE  <不需要子系统（如驱动程序）>"},
    {2, "IMAGE_SUBSYSTEM_WINDOWS_GUI  <Windows图形界面>"},
    {3, "IMAGE_SUBSYSTEM_WINDOWS_CUI  <Windows控制台界面>"},
    {5, "IMAGE_SUBSYSTEM_OS2_CUI  <OS2控制台界面>"},
    {7, "IMAGE_SUBSYSTEM_POSIX_CUI  <POSIX控制台界面>"},
    {8, "IMAGE_SUBSYSTEM_NATIVE_WINDOWS  <不需要子系统>"},
    {9, "IMAGE_SUBSYSTEM_WINDOWS_CE_GUI  <Windows CE图形界面>"},
};
} // namespace

// Keeps a reference to the buffer, which must outlive this window; no header byte is read until
// FormShow.
Tfrm_Subsystem::Tfrm_Subsystem(ImageBuffer& mem, MessageSink& sink) : FormWindow(sink), m_mem(mem)
{
    setObjectName(QStringLiteral("frm_Subsystem"));
    setFont(tahomaFont(16));
    decoder::makeFixedDialog(this, QStringLiteral("界面子系统的取值和含义"), 553, 312);
    Panel1 = decoder::makeDisabledPanel(this);
    // Texts come from the same table FormShow searches, so a new row in kItems serves both.
    m_group = decoder::makeRadioGroup(Panel1, decoder::textsOf(kItems), QStringLiteral("可选头 Subsystem 的取值"));
    DBRadioGroup1 = m_group.box;
}

void Tfrm_Subsystem::FormShow()
{
    const auto subsystem = decoder::optionalHeaderWord(m_mem.view(), m_sink, &IMAGE_OPTIONAL_HEADER32::Subsystem,
                                                       &IMAGE_OPTIONAL_HEADER64::Subsystem);
    // Tests for presence, not for zero: a Subsystem of 0 still selects item 0, and 5 belongs to
    // item 4.
    if (subsystem)
        decoder::selectCode(m_group, kItems, *subsystem);
}

} // namespace vellumark
