// Placeholder until the KCS device model lands.
#include "sim/interfaces.h"

namespace morva::sim {
void AttachKcsInterfaces(const nlohmann::json&, PortBus&, BmcCore&, DeviceList&) {}
}  // namespace morva::sim
