// Chooses the machine a run works on: the real one (ports, PCI through
// sysfs, /dev/mem, the PC speaker, the wall clock, the terminal) or, when
// MORVA_SIM names a state file, the simulated server with the terminal.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace morva {

class RunPlatform {
 public:
  virtual ~RunPlatform() = default;
  virtual Platform& platform() = 0;
};

// Null (after printing one line saying why) when the simulated machine's
// state file cannot be used.
std::unique_ptr<RunPlatform> CreateRunPlatform();

}  // namespace morva
