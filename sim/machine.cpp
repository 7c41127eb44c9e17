#include "sim/machine.h"

#include <cstdlib>
#include <cstring>

#include "platform/linux/wall_clock.h"
#include "sim/profile.h"
#include "sim/smbios.h"

namespace morva::sim {
namespace {

// Sections the profile leaves out take their defaults.
nlohmann::json WithDefaults(nlohmann::json profile) {
  if (!profile.is_object()) profile = nlohmann::json::object();
  nlohmann::json defaults = DefaultProfile();
  for (auto& [name, section] : defaults.items())
    if (!profile.contains(name)) profile[name] = section;
  return profile;
}

bool UseVirtualClock(const nlohmann::json& profile, ClockKind kind) {
  if (kind != ClockKind::FromProfile) return kind == ClockKind::Virtual;
  if (const char* env = std::getenv("MORVA_SIM_CLOCK")) return std::strcmp(env, "virtual") == 0;
  return profile.value("clock", std::string("wall")) == "virtual";
}

std::unique_ptr<Clock> MakeClock(const nlohmann::json& profile, ClockKind kind) {
  if (!UseVirtualClock(profile, kind)) return std::make_unique<linux_backend::WallClock>();
  time_t start = profile.value("virtual_time", static_cast<int64_t>(1700000000));
  return std::make_unique<VirtualClock>(start);
}

}  // namespace

nlohmann::json DefaultProfile() {
  return {{"clock", "wall"},
          {"smi_gate", {{"reg10", 1}}},
          {"speaker", {{"on", false}, {"hertz", 0}}},
          {"smbios", DefaultSmbiosProfile()},
          {"pci", DefaultPciProfile()},
          {"interfaces", DefaultInterfacesProfile()},
          {"bmc", DefaultBmcProfile()}};
}

SimMachine::SimMachine(nlohmann::json profile, ClockKind clockKind)
    : document_(WithDefaults(std::move(profile))),
      clock_(MakeClock(document_, clockKind)),
      virtualClock_(dynamic_cast<VirtualClock*>(clock_.get())),
      bmc(*clock_, document_["bmc"]) {
  smiGate.attach(ports);
  smiGate.setReg(0x10, static_cast<uint8_t>(document_["smi_gate"].value("reg10", 1)));
  speakerDevice.attach(ports);
  const nlohmann::json& speaker = document_["speaker"];
  speakerDevice.restore(speaker.value("on", false), speaker.value("hertz", 0u));
  ConfigureSmbios(document_["smbios"], memory);
  pci.configure(document_["pci"]);
  AttachInterfaces(document_["interfaces"], ports, pci, bmc, devices);
}

nlohmann::json SimMachine::state() const {
  nlohmann::json out = document_;
  out["smi_gate"]["reg10"] = smiGate.reg(0x10);
  out["speaker"] = {{"on", speakerDevice.sounding()}, {"hertz", speakerDevice.hertz()}};
  if (virtualClock_) out["virtual_time"] = static_cast<int64_t>(virtualClock_->now());
  return out;
}

}  // namespace morva::sim
