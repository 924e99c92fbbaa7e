#include "core/directories/TlsDirectory.h"

#include "core/image/ImageLayout.h"
#include "core/text/HexFormat.h"
#include "core/image/LoaderRva.h"
#include "core/directories/ThunkData.h"

namespace vellumark {

namespace {

// IMAGE_TLS_DIRECTORY32 and 64: four pointer-sized fields, then two DWORDs.
template <class Pointer>
struct TlsLayout {
    Pointer StartAddressOfRawData;
    Pointer EndAddressOfRawData;
    Pointer AddressOfIndex;
    Pointer AddressOfCallBacks;
    std::uint32_t SizeOfZeroFill;
    std::uint32_t Characteristics;
};
using IMAGE_TLS_DIRECTORY32 = TlsLayout<std::uint32_t>;
using IMAGE_TLS_DIRECTORY64 = TlsLayout<std::uint64_t>;
static_assert(sizeof(IMAGE_TLS_DIRECTORY32) == 24);
static_assert(sizeof(IMAGE_TLS_DIRECTORY64) == 40);
static_assert(offsetof(IMAGE_TLS_DIRECTORY64, SizeOfZeroFill) == 32);

template <class Pointer>
TlsFields fieldsAt(ByteView table)
{
    TlsFields f;
    const auto p = table.readPartial<TlsLayout<Pointer>>(0);
    if (!p)
        return f;
    using L = TlsLayout<Pointer>;
    f.StartAddressOfRawData = p->get(&L::StartAddressOfRawData);
    f.EndAddressOfRawData = p->get(&L::EndAddressOfRawData);
    f.AddressOfIndex = p->get(&L::AddressOfIndex);
    f.AddressOfCallBacks = p->get(&L::AddressOfCallBacks);
    f.SizeOfZeroFill = p->get(&L::SizeOfZeroFill);
    f.Characteristics = p->get(&L::Characteristics);
    return f;
}

} // namespace

std::uint64_t TlsCallbacks::va(std::size_t i) const
{
    const int ps = m_image.pointerSize();
    return readThunk(ByteView(m_array.data(), m_array.size()), std::uint64_t{i} * static_cast<std::uint64_t>(ps), ps == 8)
        .value_or(0);
}

std::optional<std::uint32_t> TlsCallbacks::rva(std::size_t i) const { return m_image.rvaOfVa(va(i)); }

std::string TlsCallbacks::line(std::size_t i) const
{
    if (i >= count())
        return notes.line(i - count());
    // "%8.8X  %8.8X  %s" (the VA with 16 digits on PE32+)
    std::string out = formatHex(va(i), m_image.pointerDigits()) + "  ";
    const auto r = rva(i);
    // Our choice: a VA outside the 4 GiB above ImageBase has no RVA: dashes, no section.
    out += r ? formatHex(*r, 8) : std::string("--------");
    out += "  ";
    if (r)
        if (const auto name = m_image.sectionNameOf(*r))
            out += *name;
    return out;
}

TlsDirectory readTlsDirectory(const ImageBuffer& buffer)
{
    return readTlsDirectory(buffer.share(), loaderOf(buffer));
}

TlsDirectory readTlsDirectory(std::shared_ptr<const std::uint8_t[]> owner, const LoaderImage& image)
{
    TlsDirectory out;
    out.platform = image.platform();
    if (out.platform == Platform::Unknown)
        return out;
    const DataDirectoryEntry dir = image.directory(kTlsDirectory);
    if (!dir.VirtualAddress) {
        out.named = true;
        out.callbacks.notes.add(std::string("IMAGE_TLS_DIRECTORY ") + kNotInFileText);
        return out;
    }
    // An address of 0 is no directory, not the file's first bytes.
    if (*dir.VirtualAddress == 0)
        return out;
    out.named = true;
    const ByteView table = image.viewAt(*dir.VirtualAddress);
    out.fields = out.platform == Platform::X64 ? fieldsAt<std::uint64_t>(table) : fieldsAt<std::uint32_t>(table);
    if (table.size() == 0) {
        out.callbacks.notes.add(notInFile("VirtualAddress", *dir.VirtualAddress, 8));
        return out;
    }
    const auto arrayVa = out.fields.AddressOfCallBacks;
    if (!arrayVa || *arrayVa == 0)
        return out;
    const int ps = image.pointerSize();
    const auto arrayRva = image.rvaOfVa(*arrayVa);
    const ByteView array = arrayRva ? image.viewAt(*arrayRva) : ByteView();
    const auto offset = arrayRva ? image.offsetOf(*arrayRva) : std::nullopt;
    if (!offset || array.size() == 0) {
        out.callbacks.notes.add(notInFile("AddressOfCallBacks", *arrayVa, image.pointerDigits()));
        return out;
    }
    // Our choice: the array also ends where the bytes the loader maps at its
    // address end (its section's raw data, or the headers), cut at the
    // buffer's end; a pointer cut there is not read.
    std::uint64_t n = 0;
    bool terminated = false;
    for (std::uint64_t at = 0; array.contains(at, static_cast<std::uint64_t>(ps)); at += static_cast<std::uint64_t>(ps)) {
        if (readThunk(array, at, ps == 8) == 0u) {
            terminated = true;
            break;
        }
        ++n;
    }
    // The callbacks' bytes in place, within the bytes owner keeps alive.
    out.callbacks = TlsCallbacks(std::move(owner),
                                 array.span(0, n * static_cast<std::uint64_t>(ps)).value_or(std::span<const std::uint8_t>()),
                                 image);
    if (!terminated)
        out.callbacks.notes.add("AddressOfCallBacks: 回调数组在文件中没有结束的零项");
    return out;
}

std::string tlsAlignmentText(std::uint32_t characteristics)
{
    const std::uint32_t n = (characteristics >> 20) & 0xF;
    if (n == 0)
        return "对齐: 未指定";
    if (n == 15)
        return "对齐: 未定义的值 F";
    const std::uint32_t bytes = 1u << (n - 1);
    return "对齐: " + std::to_string(bytes) + " 字节 (IMAGE_SCN_ALIGN_" + std::to_string(bytes) + "BYTES)";
}

} // namespace vellumark
