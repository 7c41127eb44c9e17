// A fresh system over the simulated machine, on the virtual clock and the
// memory console: SimFixture f; then f.sys is ready (after f.probe() the
// interfaces have been detected as at start-up).
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "app/system.h"
#include "sim/memory_console.h"
#include "sim/profile.h"
#include "sim/sim_platform.h"

namespace morva::testing {

class SimFixture {
 public:
  explicit SimFixture(nlohmann::json profile = sim::DefaultProfile())
      : sim(std::move(profile), console, sim::ClockKind::Virtual), sys(sim.platform) {}

  sim::SimMachine& machine() { return sim.machine; }
  sim::VirtualClock& clock() { return *sim.machine.virtualClock(); }
  sim::MemoryScreen& screen() { return console.cells(); }
  sim::ScriptedKeyboard& keys() { return console.keys(); }

  sim::MemoryConsole console;
  sim::SimPlatform sim;
  System sys;
};

// A default profile with exactly the named interfaces present
// ("kcs", "kcs2", "smic", "bt", "pci_smic").
inline nlohmann::json ProfileWithInterfaces(std::initializer_list<const char*> present) {
  nlohmann::json profile = sim::DefaultProfile();
  for (auto& [name, entry] : profile["interfaces"].items()) entry["present"] = false;
  for (const char* name : present) profile["interfaces"][name]["present"] = true;
  return profile;
}

}  // namespace morva::testing
