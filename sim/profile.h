// The simulated server is described by a profile: human-readable JSON with
// one section per part of the machine. A state file is a profile that the
// machine writes back at exit with its changed parts (SMI gate, speaker,
// BMC contents, clock), so successive runs see one persistent server.
//
// Each section's default comes from the module that reads it.
#pragma once

#include <nlohmann/json.hpp>

namespace morva::sim {

// The whole built-in default profile.
nlohmann::json DefaultProfile();

// Defaults of the sections, each supplied by the module that reads it.
nlohmann::json DefaultSmbiosProfile();      // "smbios"  (sim/smbios.cpp)
nlohmann::json DefaultPciProfile();         // "pci"     (sim/sim_pci.cpp)
nlohmann::json DefaultInterfacesProfile();  // "interfaces" (sim/interfaces.cpp)
nlohmann::json DefaultBmcProfile();         // "bmc"     (sim/bmc/)

}  // namespace morva::sim
