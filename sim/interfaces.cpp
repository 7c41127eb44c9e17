#include "sim/interfaces.h"

#include "sim/profile.h"

namespace morva::sim {

// By default the BMC answers on the first KCS interface only.
nlohmann::json DefaultInterfacesProfile() {
  return {{"kcs", {{"present", true}}},
          {"kcs2", {{"present", false}}},
          {"smic", {{"present", false}}},
          {"bt", {{"present", false}}},
          {"pci_smic", {{"present", false}, {"bus", 0}, {"device", 4}, {"base", "0xD800"}}}};
}

}  // namespace morva::sim
