// A Platform over the simulated machine, with the console the caller gives
// (the memory console in tests, the terminal for the demo).
#pragma once

#include "platform/pc_speaker.h"
#include "platform/platform.h"
#include "sim/machine.h"

namespace morva::sim {

class SimPlatform {
 public:
  SimPlatform(nlohmann::json profile, Console& console, ClockKind clockKind = ClockKind::FromProfile)
      : machine(std::move(profile), clockKind), speaker(machine.ports), platform{machine.ports,   machine.pci,
                                                                                 machine.memory,  speaker,
                                                                                 machine.clock(), console} {}

  SimMachine machine;
  PcSpeaker speaker;
  Platform platform;
};

}  // namespace morva::sim
