// Placeholder until the BT device model lands.
#include "sim/interfaces.h"

namespace morva::sim {
void AttachBtInterface(const nlohmann::json&, PortBus&, BmcCore&, DeviceList&) {}
}  // namespace morva::sim
