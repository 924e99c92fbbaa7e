#pragma once
// The documented names of coded header values, as the PE/COFF format spells
// them, for the report's "_names" fields.

#include <cstdint>
#include <string>
#include <vector>

namespace vellumark {

// "IMAGE_FILE_MACHINE_AMD64"; empty for a value the format does not name.
std::string machineName(std::uint16_t machine);
// "IMAGE_SUBSYSTEM_WINDOWS_GUI"; empty when unnamed.
std::string subsystemName(std::uint16_t subsystem);
// The names of the set flags, in bit order; a set bit without a name as its hex value.
std::vector<std::string> fileCharacteristicsNames(std::uint16_t flags);
std::vector<std::string> dllCharacteristicsNames(std::uint16_t flags);
// The flags, and the alignment held in bits 20 to 23 as its IMAGE_SCN_ALIGN_ name.
std::vector<std::string> sectionCharacteristicsNames(std::uint32_t flags);
// "EXPORT", "IMPORT", … for entries 0 to 15.
std::string dataDirectoryName(int index);

} // namespace vellumark
