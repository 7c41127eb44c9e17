// Placeholder until the SMIC device model lands.
#include "sim/interfaces.h"

namespace morva::sim {
void AttachSmicInterfaces(const nlohmann::json&, PortBus&, SimPciBios&, BmcCore&, DeviceList&) {}
}  // namespace morva::sim
