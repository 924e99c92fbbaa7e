#pragma once
// How a view asks for another window without knowing it: "show these bytes",
// "open the view that shows this RVA". The shell serves the requests with
// the windows that can; views never include each other for it.

#include <cstdint>
#include <functional>

namespace vellumark {

class ViewRequests {
public:
    virtual ~ViewRequests() = default;
    // Shows bytes [offset, offset + length) of the loaded file, selected.
    // False when nothing serves the request; the asking view then says so in
    // its own text.
    virtual bool showBytes(std::uint64_t offset, std::uint64_t length) = 0;
    // Opens the view that shows the code at rva. False as above.
    virtual bool showRva(std::uint32_t rva) = 0;
};

// The shell's server; null when none is set (a view built alone in a test).
ViewRequests* viewRequests();
void setViewRequests(ViewRequests* server);

// What the shell hands each request to: a tool window registers itself here
// when it can serve one. Empty until a tool does.
class ViewRequestHandlers final : public ViewRequests {
public:
    std::function<bool(std::uint64_t, std::uint64_t)> bytes;
    std::function<bool(std::uint32_t)> rva;

    bool showBytes(std::uint64_t offset, std::uint64_t length) override { return bytes && bytes(offset, length); }
    bool showRva(std::uint32_t address) override { return rva && rva(address); }
};

} // namespace vellumark
