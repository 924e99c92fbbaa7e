#pragma once
// Names for the product ids and build numbers of Rich header entries.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumark {

// The tool's name ("Utc1900_CPP", "Linker1400"); nothing for an id the table does not know.
std::optional<std::string_view> richProductName(std::uint16_t productId);
// The toolchain release a build number belongs to ("Visual Studio 2019 16.3.1");
// nothing for a build the table does not know.
std::optional<std::string> richToolchainOfBuild(std::uint16_t build);

} // namespace vellumark
