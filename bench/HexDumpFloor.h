#pragma once
// The floor of every hex dump: the same lines by an xxd-style loop over a
// pre-built array, a digit table, offsets by formatHex, into one string.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/text/HexFormat.h"

namespace vellumark::bench {

inline std::string hexDumpFloor(const std::vector<std::uint8_t>& table)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve((table.size() / 16 + 1) * 76);
    std::size_t i = 0;
    for (; i < table.size(); i += 16) {
        out += formatHex(i, 8);
        out += ": ";
        const std::size_t n = std::min<std::size_t>(16, table.size() - i);
        for (std::size_t k = 0; k < n; ++k) {
            out += kDigits[table[i + k] >> 4];
            out += kDigits[table[i + k] & 0xF];
            out += ' ';
        }
        out.append(48 - 3 * n, ' ');
        out += " ; ";
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint8_t c = table[i + k];
            out += c >= 32 && c <= 127 ? static_cast<char>(c) : '.';
        }
        out += '\n';
    }
    out += formatHex(i, 8);
    out += ": ";
    return out;
}

} // namespace vellumark::bench
