// The whole simulated server: I/O space with the SMI gate, the speaker and
// the BMC's host interfaces, PCI space, physical memory with the SMBIOS
// tables, the BMC itself and a clock. Built from a profile; `state()` gives
// the profile back with everything the run changed.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>

#include "sim/bmc/bmc_core.h"
#include "sim/interfaces.h"
#include "sim/port_bus.h"
#include "sim/sim_memory.h"
#include "sim/sim_pci.h"
#include "sim/smi_gate.h"
#include "sim/speaker_device.h"
#include "sim/virtual_clock.h"

namespace morva::sim {

// Which clock the machine runs on: as the profile's "clock" field says
// ("virtual" or "wall", wall by default), or forced.
enum class ClockKind { FromProfile, Virtual, Wall };

class SimMachine {
 public:
  explicit SimMachine(nlohmann::json profile, ClockKind clockKind = ClockKind::FromProfile);
  SimMachine(const SimMachine&) = delete;
  SimMachine& operator=(const SimMachine&) = delete;

  // The profile with the run's changes: SMI gate, speaker, BMC contents and
  // (for the virtual clock) the time reached.
  nlohmann::json state() const;

  Clock& clock() { return *clock_; }
  // Null when the machine runs on the wall clock.
  VirtualClock* virtualClock() { return virtualClock_; }

  nlohmann::json& document() { return document_; }

  PortBus ports;
  SmiGate smiGate;
  SpeakerDevice speakerDevice;
  SimPciBios pci;
  SimMemory memory;

 private:
  nlohmann::json document_;
  std::unique_ptr<Clock> clock_;
  VirtualClock* virtualClock_ = nullptr;

 public:
  BmcCore bmc;  // after document_ and clock_: it keeps references to both
  DeviceList devices;
};

}  // namespace morva::sim
