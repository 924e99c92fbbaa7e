#pragma once
// A 300 MiB synthetic image for the strings benchmarks: code-like random
// bytes, zero padding, ASCII strings and UTF-16 strings in about the shares a
// large executable has them. Made once per process.

#include <cstdint>
#include <vector>

namespace vellumark::bench {

inline constexpr std::size_t kImageSize = std::size_t{300} << 20;

// Code-like random bytes, zero padding, ASCII strings and UTF-16 strings in
// about the shares a large executable has them.
inline const std::vector<std::uint8_t>& syntheticImage()
{
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> out;
        out.reserve(kImageSize);
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            return x;
        };
        while (out.size() < kImageSize) {
            const std::uint64_t r = next();
            const std::size_t len = 4 + (r >> 8) % 60;
            switch (r % 8) {
            case 0:
                out.insert(out.end(), len, 0);
                break;
            case 1:
                for (std::size_t i = 0; i < len; ++i)
                    out.push_back(static_cast<std::uint8_t>(0x20 + (next() % 95)));
                out.push_back(0);
                break;
            case 2:
                for (std::size_t i = 0; i < len / 2; ++i) {
                    out.push_back(static_cast<std::uint8_t>(0x20 + (next() % 95)));
                    out.push_back(0);
                }
                out.push_back(0);
                out.push_back(0);
                break;
            default:
                for (std::size_t i = 0; i < 8 * len; i += 8) {
                    const std::uint64_t v = next();
                    for (int k = 0; k < 8; ++k)
                        out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
                }
            }
        }
        out.resize(kImageSize);
        return out;
    }();
    return image;
}

} // namespace vellumark::bench
