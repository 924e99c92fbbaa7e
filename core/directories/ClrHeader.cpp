#include "core/directories/ClrHeader.h"

#include <algorithm>

#include "core/text/HexFormat.h"

namespace vellumark {

ClrHeader readClrHeader(const LoaderImage& image)
{
    ClrHeader h;
    const DataDirectoryEntry entry = image.directory(kComDescriptorDirectory);
    if (!entry.VirtualAddress)
        return h;
    const ByteView region = image.viewAt(*entry.VirtualAddress);
    if (region.size() == 0)
        return h;
    h.rva = *entry.VirtualAddress;
    for (std::size_t k = 0; k < kCor20Fields.size(); ++k) {
        const Cor20Field& f = kCor20Fields[k];
        if (f.bytes == 2) {
            if (const auto v = region.u16(f.offset))
                h.fields[k] = *v;
        } else {
            h.fields[k] = region.u32(f.offset);
        }
    }
    return h;
}

std::string clrFlagNames(std::uint32_t flags)
{
    static constexpr struct {
        std::uint32_t bit;
        const char* name;
    } kNames[] = {
        {0x00000001, "ILONLY"},          {0x00000002, "32BITREQUIRED"},  {0x00000004, "IL_LIBRARY"},
        {0x00000008, "STRONGNAMESIGNED"}, {0x00000010, "NATIVE_ENTRYPOINT"}, {0x00010000, "TRACKDEBUGDATA"},
        {0x00020000, "32BITPREFERRED"},
    };
    // Our choice: no flag reads "0", and bits without a name are shown
    // together as one hex value, so that none goes unseen.
    if (flags == 0)
        return "0";
    std::string out;
    std::uint32_t rest = flags;
    for (const auto& n : kNames) {
        if (!(flags & n.bit))
            continue;
        if (!out.empty())
            out += " | ";
        out += n.name;
        rest &= ~n.bit;
    }
    if (rest) {
        if (!out.empty())
            out += " | ";
        out += formatHex(rest, 8);
    }
    return out;
}

namespace {
// Our choice: the version string is shown up to 255 bytes, the longest the
// metadata format allows; its Length still places the fields after it.
constexpr std::uint64_t kMaxVersionShown = 255;
// A stream's name is at most 32 bytes with its terminating zero.
constexpr std::uint64_t kMaxStreamName = 32;

std::uint64_t alignUp4(std::uint64_t n)
{
    return (n + 3) & ~std::uint64_t{3};
}
} // namespace

TextLines metadataRootLines(const LoaderImage& image, std::uint32_t rva, std::uint32_t size)
{
    TextLines out;
    const ByteView region = image.viewAt(rva);
    if (region.size() == 0) {
        out.add("MetaData RVA " + formatHex(rva, 8) + kNotInFileText);
        return out;
    }
    const ByteView root = *region.subview(0, std::min<std::uint64_t>(size, region.size()));
    const auto missing = [&](const char* field) { out.add(std::string(field) + ": " + kNotInFileText); };

    const auto signature = root.u32(0);
    if (!signature) {
        missing("Signature");
        return out;
    }
    // Our choice: a wrong signature is shown and the walk goes on, so that a
    // damaged root still shows what lies where its fields should be.
    out.add("Signature: " + formatHex(*signature, 8) + (*signature == 0x424A5342 ? " (BSJB)" : " (不是 BSJB)"));
    const auto major = root.u16(4);
    if (!major) {
        missing("MajorVersion");
        return out;
    }
    out.add("MajorVersion: " + formatHex(*major, 4));
    const auto minor = root.u16(6);
    if (!minor) {
        missing("MinorVersion");
        return out;
    }
    out.add("MinorVersion: " + formatHex(*minor, 4));
    // Our choice: a version string whose Length runs past the root is not
    // shown at all: the fields after it cannot be placed either.
    const auto length = root.u32(12);
    if (!length || !root.contains(16, *length)) {
        missing("Version");
        return out;
    }
    // The string is zero-padded to its Length.
    out.add("Version: " + root.cString(16, std::min<std::uint64_t>(*length, kMaxVersionShown)));
    const std::uint64_t streamsAt = 16 + std::uint64_t{*length} + 2;
    const auto streams = root.u16(streamsAt);
    if (!streams) {
        missing("Streams");
        return out;
    }
    out.add("Streams: " + formatHex(*streams, 4));

    std::uint64_t at = streamsAt + 2;
    for (std::uint32_t k = 0; k < *streams; ++k) {
        const auto offset = root.u32(at);
        const auto bytes = root.u32(at + 4);
        if (!offset || !bytes) {
            out.add("Stream " + std::to_string(k) + ": " + kNotInFileText);
            return out;
        }
        // "%8.8X  %8.8X  %s"
        std::string line = formatHex(*offset, 8) + "  " + formatHex(*bytes, 8) + "  ";
        const std::uint64_t nameAt = at + 8;
        const std::uint64_t room = nameAt < root.size() ? root.size() - nameAt : 0;
        const std::string name = root.cString(nameAt, kMaxStreamName);
        if (name.size() == room && room < kMaxStreamName) {
            // The root ends inside the name: no terminator is there.
            out.add(line + name + kNotInFileText);
            return out;
        }
        out.add(line + name);
        // Our choice: a name without its zero in 32 bytes is those 32 bytes,
        // and the next header follows them.
        at = nameAt + (name.size() == kMaxStreamName ? kMaxStreamName : alignUp4(name.size() + 1));
    }
    return out;
}

} // namespace vellumark
