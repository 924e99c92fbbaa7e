#pragma once
// How a view asks for another window without knowing it: "show these bytes",
// "open the view that shows this RVA", "find the calls through this import". The shell serves the requests with
// the windows that can; views never include each other for it.

#include <cstdint>
#include <functional>

namespace vellumark {

// The structures a view can be asked to show, with the index the kind takes.
enum class Structure {
    DosHeader,    // the DOS header view
    NtHeaders,    // the NT headers view
    SectionTable, // the section table view
    Section,      // the section table view with row `index` selected
    Directory,    // the view of data directory entry `index`, as its row opens it
};

class ViewRequests {
public:
    virtual ~ViewRequests() = default;
    // Shows bytes [offset, offset + length) of the loaded file, selected.
    // False when nothing serves the request; the asking view then says so in
    // its own text.
    virtual bool showBytes(std::uint64_t offset, std::uint64_t length) = 0;
    // Shows the bytes the loader maps at [rva, rva + length), selected; the
    // hex view says so when the RVA has no place in the file. False as above.
    virtual bool showRvaBytes(std::uint32_t rva, std::uint64_t length) = 0;
    // Opens the view that shows the code at rva. False as above.
    virtual bool showRva(std::uint32_t rva) = 0;
    // Opens the view that shows a structure. False as above.
    virtual bool showStructure(Structure kind, int index) = 0;
    // Opens the disassembly of the code section and lists every call and
    // jump through the IAT slot at iatSlotRva there. False as above.
    virtual bool findCalls(std::uint32_t iatSlotRva) = 0;
};

// The context-menu item (and its keys, Ctrl+Shift+H) by which a view asks for
// the bytes of what it shows.
inline constexpr const char* kShowBytesText = "在十六进制视图中显示";

// The shell's server; null when none is set (a view built alone in a test).
ViewRequests* viewRequests();
void setViewRequests(ViewRequests* server);

// What the shell hands each request to: a tool window registers itself here
// when it can serve one. Empty until a tool does.
class ViewRequestHandlers final : public ViewRequests {
public:
    std::function<bool(std::uint64_t, std::uint64_t)> bytes;
    std::function<bool(std::uint32_t, std::uint64_t)> rvaBytes;
    std::function<bool(std::uint32_t)> rva;
    std::function<bool(Structure, int)> structure;
    std::function<bool(std::uint32_t)> calls;

    bool showBytes(std::uint64_t offset, std::uint64_t length) override { return bytes && bytes(offset, length); }
    bool showRvaBytes(std::uint32_t address, std::uint64_t length) override
    {
        return rvaBytes && rvaBytes(address, length);
    }
    bool showRva(std::uint32_t address) override { return rva && rva(address); }
    bool showStructure(Structure kind, int index) override { return structure && structure(kind, index); }
    bool findCalls(std::uint32_t iatSlotRva) override { return calls && calls(iatSlotRva); }
};

} // namespace vellumark
