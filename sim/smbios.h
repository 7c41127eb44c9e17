// Builds SMBIOS tables in simulated memory from the "smbios" section of a
// profile: a "_DMI_" entry point on a 16-byte boundary in 0xF0000-0xFFFFF
// and the structure table below or above 1 MB (or no entry point at all).
// docs/sim-platform.md describes the section.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "sim/sim_memory.h"

namespace morva::sim {

// Where the builder puts things when the profile does not say.
constexpr uint32_t kDefaultEntryAddress = 0xFDB30;
constexpr uint32_t kDefaultTableBelow = 0xE0000;
constexpr uint32_t kDefaultTableAbove = 0xCFF9C000;

// The structure table a profile describes, and the entry point's count.
struct SmbiosImage {
  std::vector<uint8_t> table;
  uint16_t structureCount = 0;
};

// Builds the table bytes of the section without placing them; false when the
// section is not an object.
bool BuildSmbiosTable(const nlohmann::json& smbios, SmbiosImage& image);

// Writes the entry point and the table into memory and sets the injected
// mapping failure. A missing section leaves the machine without SMBIOS.
void ConfigureSmbios(const nlohmann::json& smbios, SimMemory& memory);

}  // namespace morva::sim
