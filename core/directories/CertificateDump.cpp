#include "core/directories/CertificateDump.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "core/image/DataDirectory.h"
#include "core/text/HexFormat.h"
#include "core/image/Unit_main.h"

namespace vellumark {

namespace {

constexpr std::size_t kPerLine = 16;
constexpr std::size_t kHexWidth = 48; // 16 times "XX "
// An offset of up to 16 digits, ": ", the bytes, " ; " and their characters.
constexpr std::size_t kLineCapacity = 16 + 2 + kHexWidth + 3 + kPerLine;

// The two digits and the character of every byte value, made once by the
// formatter and HexToASCII, so that a line is table look-ups.
struct ByteTexts {
    std::array<std::array<char, 2>, 256> hex;
    std::array<char, 256> character;
};

const ByteTexts& byteTexts()
{
    static const ByteTexts texts = [] {
        ByteTexts t{};
        for (unsigned b = 0; b < 256; ++b) {
            const std::string digits = formatHex(b, 2);
            t.hex[b] = {digits[0], digits[1]};
            t.character[b] = HexToASCII(digits)[0];
        }
        return t;
    }();
    return texts;
}

} // namespace

std::string CertificateDump::line(std::size_t i) const
{
    // Made in place and copied out once: one allocation per line.
    char text[kLineCapacity];
    const std::size_t len = writeLine(i, text);
    return std::string(text, len);
}

std::size_t CertificateDump::writeLine(std::size_t i, char* text) const
{
    const ByteTexts& t = byteTexts();
    const std::size_t first = i * kPerLine;
    // "%8.8X: ": the offset within the table, not within the file.
    const std::string offset = formatHex(first, 8);
    std::size_t len = offset.size();
    std::memcpy(text, offset.data(), len);
    text[len++] = ':';
    text[len++] = ' ';
    if (first >= m_table.size())
        return len;
    const std::size_t n = std::min(kPerLine, m_table.size() - first);
    const std::uint8_t* bytes = m_table.data() + first;
    for (std::size_t k = 0; k < n; ++k) {
        text[len++] = t.hex[bytes[k]][0];
        text[len++] = t.hex[bytes[k]][1];
        text[len++] = ' ';
    }
    // A partial last line is padded so that its ";" stands in the same column.
    std::memset(text + len, ' ', kHexWidth - 3 * n);
    len += kHexWidth - 3 * n;
    std::memcpy(text + len, " ; ", 3);
    len += 3;
    for (std::size_t k = 0; k < n; ++k)
        text[len++] = t.character[bytes[k]];
    return len;
}

void CertificateDump::appendLine(std::size_t i, std::string& out) const
{
    char text[kLineCapacity];
    out.append(text, writeLine(i, text));
}

CertificateDump buildCertificateDump(const ImageBuffer& buffer, MessageSink& sink)
{
    const ByteView mem = buffer.view();
    const Platform platform = evaluateTagTwice(mem, sink);
    const DataDirectoryEntry entry = dataDirectoryEntry(mem, platform, kSecurityDirectory);
    // Without both fields the size stays 0: the dump is its first offset only.
    if (!entry.VirtualAddress || !entry.Size)
        return CertificateDump();
    // Our choice: a table that starts or reaches past the end of the file
    // dumps only the bytes inside it.
    const std::uint64_t start = std::min<std::uint64_t>(*entry.VirtualAddress, mem.size());
    const std::uint64_t n = std::min<std::uint64_t>(*entry.Size, mem.size() - start);
    const auto owner = buffer.share();
    return CertificateDump(owner, std::span<const std::uint8_t>(owner.get() + start, static_cast<std::size_t>(n)));
}

} // namespace vellumark
