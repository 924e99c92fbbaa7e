/*
 * Gives tests a table of window classes, each paired with a function that builds one. A test calls
 * allWindows with its own buffer and sink, walks the list and calls make for each window it wants;
 * no window exists before that. The makers refer to the caller's buffer and sink, so both must
 * outlive the list. Two dialogs take a value instead of the buffer and have it set before they are
 * handed out. The report window is also given a fixed file path in the temporary directory, and
 * the compare window takes the buffer twice.
 */
#pragma once
// Every window the views open, built over a test's buffer and sink, for the
// checks that hold in all of them. The main window is built by the tests
// themselves: it owns a buffer of its own.

#include <QDir>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/Unit_frm_About.h"
#include "app/Unit_frm_MANUAL.h"
#include "core/image/ByteView.h"
#include "core/text/MessageSink.h"
#include "views/address/Unit_frm_ADDR.h"
#include "views/directories/Unit_frm_BASERELOC.h"
#include "views/directories/Unit_frm_BOUND_IMPORT.h"
#include "views/directories/Unit_frm_DELAY_IMPORT.h"
#include "views/directories/Unit_frm_DIRCTORY.h"
#include "views/directories/Unit_frm_EXPORT.h"
#include "views/directories/Unit_frm_IAT.h"
#include "views/directories/Unit_frm_IMPORT.h"
#include "views/directories/Unit_frm_SECURITY.h"
#include "views/facts/Unit_frm_FILEINFO.h"
#include "views/facts/Unit_frm_RICH.h"
#include "views/headers/Unit_frm_DOS.h"
#include "views/headers/Unit_frm_FILE_Machine.h"
#include "views/headers/Unit_frm_File_Chara.h"
#include "views/headers/Unit_frm_OPTIONAL_DllCharacteristics.h"
#include "views/headers/Unit_frm_OPTIONAL_Magic.h"
#include "views/headers/Unit_frm_OPTIONAL_Subsystem.h"
#include "views/headers/Unit_frm_PE.h"
#include "views/headers/Unit_frm_TimedateStamp.h"
#include "views/resources/Unit_frm_RESOURCE.h"
#include "views/sections/Unit_frm_SECTION.h"
#include "views/sections/Unit_frm_Section_Chara.h"
#include "views/runtime/Unit_frm_DEBUG.h"
#include "views/runtime/Unit_frm_TLS.h"
#include "views/runtime/Unit_frm_COM_DESCRIPTOR.h"
#include "views/runtime/Unit_frm_EXCEPTION.h"
#include "views/runtime/Unit_frm_LOAD_CONFIG.h"
#include "views/signature/Unit_frm_SIGNATURE.h"
#include "views/disasm/Unit_frm_DISASM.h"
#include "views/strings/Unit_frm_STRINGS.h"
#include "views/report/Unit_frm_REPORT.h"
#include "views/compare/Unit_frm_COMPARE.h"

namespace vellumark::test {

// One row of the table. It holds a recipe and not a window, so copying it or dropping it creates
// and destroys no widget.
struct WindowMaker {
    // The class name that make builds, as text. Nothing ties the two together, so a renamed class
    // needs both changed.
    const char* name;
    // Each call runs new again, so two calls give two separate windows. No parent is passed and
    // the maker keeps no pointer, which leaves the returned one with the caller.
    std::function<QWidget*()> make;  // a new, not yet shown window
};

// The dialogs that decode a value get one with several marks.
inline std::vector<WindowMaker> allWindows(ImageBuffer& mem, MessageSink& sink)
{
    // A window is covered by the checks that walk this list just when it has a row here, so a new
    // view needs its header above and a row below. The lambdas capture by reference, which reaches
    // the caller's own objects and stays valid after this function returns, for as long as those
    // objects live.
    return {
        {"Tfrm_DOS", [&] { return new Tfrm_DOS(mem, sink); }},
        {"TFrm_PE", [&] { return new TFrm_PE(mem, sink); }},
        {"TFrm_SECTION", [&] { return new TFrm_SECTION(mem, sink); }},
        {"TFrm_Addr", [&] { return new TFrm_Addr(mem, sink); }},
        {"Tfrm_DIRCTORY", [&] { return new Tfrm_DIRCTORY(mem, sink); }},
        {"Tfrm_IMPORT", [&] { return new Tfrm_IMPORT(mem, sink); }},
        {"Tfrm_EXPORT", [&] { return new Tfrm_EXPORT(mem, sink); }},
        {"Tfrm_BASERELOC", [&] { return new Tfrm_BASERELOC(mem, sink); }},
        {"Tfrm_SECURITY", [&] { return new Tfrm_SECURITY(mem, sink); }},
        {"Tfrm_Machine", [&] { return new Tfrm_Machine(mem, sink); }},
        {"Tfrm_Characteristics", [&] { return new Tfrm_Characteristics(mem, sink); }},
        {"TFrm_Magic", [&] { return new TFrm_Magic(mem, sink); }},
        {"Tfrm_Subsystem", [&] { return new Tfrm_Subsystem(mem, sink); }},
        {"Tfrm_DllCharacteristics", [&] { return new Tfrm_DllCharacteristics(mem, sink); }},
        {"Tfrm_TimedateStamp",
         [&] {
             // This constructor takes no buffer, so the value to decode is stored in dd before the
             // caller gets the window. 0x5F5E1000 is 1600000000, which as seconds since 1970 is
             // 2020-09-13 12:26:40 UTC.
             auto* w = new Tfrm_TimedateStamp(sink);
             w->dd = 0x5F5E1000;
             return w;
         }},
        {"TFrm_Section_Chara",
         [&] {
             auto* w = new TFrm_Section_Chara(sink);
             // 0x60000020 combines three section flags: 0x20 for code, 0x20000000 for execute and
             // 0x40000000 for read.
             w->dd = 0x60000020;
             return w;
         }},
        {"TFrm_About", [&] { return new TFrm_About(sink); }},
        {"Tfrm_MANUAL", [&] { return new Tfrm_MANUAL(sink); }},
        {"Tfrm_DEBUG", [&] { return new Tfrm_DEBUG(mem, sink); }},
        {"Tfrm_TLS", [&] { return new Tfrm_TLS(mem, sink); }},
        {"Tfrm_BOUND_IMPORT", [&] { return new Tfrm_BOUND_IMPORT(mem, sink); }},
        {"Tfrm_COM_DESCRIPTOR", [&] { return new Tfrm_COM_DESCRIPTOR(mem, sink); }},
        {"Tfrm_LOAD_CONFIG", [&] { return new Tfrm_LOAD_CONFIG(mem, sink); }},
        {"Tfrm_EXCEPTION", [&] { return new Tfrm_EXCEPTION(mem, sink); }},
        {"Tfrm_RESOURCE", [&] { return new Tfrm_RESOURCE(mem, sink); }},
        {"Tfrm_SIGNATURE", [&] { return new Tfrm_SIGNATURE(mem, sink); }},
        {"Tfrm_DELAY_IMPORT", [&] { return new Tfrm_DELAY_IMPORT(mem, sink); }},
        {"Tfrm_IAT", [&] { return new Tfrm_IAT(mem, sink); }},
        {"Tfrm_DISASM", [&] { return new Tfrm_DISASM(mem, sink); }},
        {"Tfrm_STRINGS", [&] { return new Tfrm_STRINGS(mem, sink); }},
        {"Tfrm_FILEINFO", [&] { return new Tfrm_FILEINFO(mem, sink); }},
        {"Tfrm_RICH", [&] { return new Tfrm_RICH(mem, sink); }},
        {"Tfrm_REPORT",
         [&] { return new Tfrm_REPORT(mem, sink, QDir::temp().filePath(QStringLiteral("vellumark-all-windows.json"))); }},
        // The file against itself: both sides read the test's bytes.
        {"Tfrm_COMPARE", [&] { return new Tfrm_COMPARE(mem, sink, mem); }},
    };
}

} // namespace vellumark::test
