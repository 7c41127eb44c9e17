// The BMC's host interfaces on the simulated machine: which exist, where,
// and with which faults, as the profile's "interfaces" section says.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "sim/bmc/bmc_core.h"
#include "sim/port_bus.h"
#include "sim/sim_pci.h"

namespace morva::sim {

// The device models a machine owns; each family adds its own.
using DeviceList = std::vector<std::unique_ptr<PortDevice>>;

// Each family reads its entries of the "interfaces" section, plugs its
// device models into the bus (and PCI space) and hands them over.
void AttachKcsInterfaces(const nlohmann::json& interfaces, PortBus& bus, BmcCore& bmc, DeviceList& devices);
void AttachBtInterface(const nlohmann::json& interfaces, PortBus& bus, BmcCore& bmc, DeviceList& devices);
void AttachSmicInterfaces(const nlohmann::json& interfaces, PortBus& bus, SimPciBios& pci, BmcCore& bmc,
                          DeviceList& devices);

inline void AttachInterfaces(const nlohmann::json& interfaces, PortBus& bus, SimPciBios& pci, BmcCore& bmc,
                             DeviceList& devices) {
  AttachKcsInterfaces(interfaces, bus, bmc, devices);
  AttachSmicInterfaces(interfaces, bus, pci, bmc, devices);
  AttachBtInterface(interfaces, bus, bmc, devices);
}

}  // namespace morva::sim
