// Builds SMBIOS tables in simulated memory from the "smbios" section of a
// profile: a "_DMI_" entry point on a 16-byte boundary in 0xF0000-0xFFFFF
// and the structure table below or above 1 MB (or no entry point at all).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "sim/sim_memory.h"

namespace morva::sim {

void ConfigureSmbios(const nlohmann::json& smbios, SimMemory& memory);

}  // namespace morva::sim
