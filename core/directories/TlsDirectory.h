#pragma once
// The TLS directory: its six fields and the callbacks that run before the
// entry point, each with its RVA and the section that holds it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/image/ByteView.h"
#include "core/image/DataDirectory.h"
#include "core/text/Listing.h"
#include "core/image/LoaderRva.h"
#include "core/image/Unit_main.h"

namespace vellumark {

inline constexpr int kTlsDirectory = 9;

// The fields of IMAGE_TLS_DIRECTORY32 / 64, each only where its bytes are in
// the file; the first four are pointer-sized.
struct TlsFields {
    std::optional<std::uint64_t> StartAddressOfRawData;
    std::optional<std::uint64_t> EndAddressOfRawData;
    std::optional<std::uint64_t> AddressOfIndex;
    std::optional<std::uint64_t> AddressOfCallBacks;
    std::optional<std::uint32_t> SizeOfZeroFill;
    std::optional<std::uint32_t> Characteristics;
};

// One line per callback, "VA  RVA  section", made on demand from the array's
// bytes (shared with the buffer they were read from), then the notes.
class TlsCallbacks final : public Listing {
public:
    TlsCallbacks() : m_image(ByteView(), Platform::Unknown) {}
    // `image` sees the bytes `owner` keeps alive.
    TlsCallbacks(std::shared_ptr<const std::uint8_t[]> owner, std::span<const std::uint8_t> array, LoaderImage image)
        : m_owner(std::move(owner)), m_array(array), m_image(std::move(image))
    {
    }

    std::size_t count() const { return m_array.size() / static_cast<std::size_t>(m_image.pointerSize()); }
    std::uint64_t va(std::size_t i) const;
    // VA - ImageBase; nothing when that is not a 32-bit RVA.
    std::optional<std::uint32_t> rva(std::size_t i) const;

    std::size_t size() const override { return count() + notes.size(); }
    std::string line(std::size_t i) const override;

    // What could not be read, after the callbacks.
    TextLines notes;

private:
    std::shared_ptr<const std::uint8_t[]> m_owner;
    std::span<const std::uint8_t> m_array;
    LoaderImage m_image;
};

struct TlsDirectory {
    Platform platform = Platform::Unknown;
    // The data directory names a TLS directory: its fields are expected.
    bool named = false;
    TlsFields fields;
    TlsCallbacks callbacks;
};

// The directory of entry 9 and its callback array, read at AddressOfCallBacks
// - ImageBase up to a zero entry or the end of the bytes the loader maps
// there. Empty fields and a note when the bytes are not in the file; nothing
// at all for an unknown layout.
TlsDirectory readTlsDirectory(const ImageBuffer& buffer);
// The same over bytes `owner` keeps alive (an image layout's).
TlsDirectory readTlsDirectory(std::shared_ptr<const std::uint8_t[]> owner, const LoaderImage& image);

// The alignment bits 20 to 23 of Characteristics, in words.
std::string tlsAlignmentText(std::uint32_t characteristics);

} // namespace vellumark
