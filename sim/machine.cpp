/*
 * Builds the simulated server from a JSON profile and writes its changed parts back into one. The
 * constructor completes the profile first, because the clock, the BMC and the devices all take
 * their sections from that one stored document. The gate register and the speaker are restored
 * from the same members that state() saves, so they carry on when a saved profile builds the next
 * machine.
 */
#include "sim/machine.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/wall_clock.h"
#include "sim/profile.h"
#include "sim/profile_values.h"
#include "sim/smbios.h"

namespace morva::sim {
namespace {

// Sections the profile leaves out take their defaults.
nlohmann::json WithDefaults(nlohmann::json profile) {
  if (!profile.is_object()) profile = nlohmann::json::object();
  nlohmann::json defaults = DefaultProfile();
  // Only absent sections are filled, and only at the top level: a "speaker" section holding just
  // "on" gains no "hertz" here and gets 0 from MemberNumber's fallback.
  for (auto& [name, section] : defaults.items())
    if (!profile.contains(name)) profile[name] = section;
  return profile;
}

bool UseVirtualClock(const nlohmann::json& profile, ClockKind kind) {
  if (kind != ClockKind::FromProfile) return kind == ClockKind::Virtual;
  // A forced kind comes first, then the environment, then the profile. Once the variable is set, a
  // value other than "virtual", even an empty one, means the wall clock.
  if (const char* env = std::getenv("MORVA_SIM_CLOCK")) return std::strcmp(env, "virtual") == 0;
  const nlohmann::json& clock = Member(profile, "clock");
  return clock.is_string() && clock.get_ref<const std::string&>() == "virtual";
}

std::unique_ptr<Clock> MakeClock(const nlohmann::json& profile, ClockKind kind) {
  if (!UseVirtualClock(profile, kind)) return std::make_unique<linux_backend::WallClock>();
  // A start that is not a whole number of seconds from 1970 to 2106 (the
  // range of a 32-bit timestamp) is the default one.
  int64_t start = 1700000000;
  if (const nlohmann::json& value = Member(profile, "virtual_time"); value.is_number_integer()) {
    bool inRange = value.is_number_unsigned() ? value.get<uint64_t>() <= UINT32_MAX
                                              : value.get<int64_t>() >= 0 && value.get<int64_t>() <= UINT32_MAX;
    if (inRange) start = value.get<int64_t>();
  }
  return std::make_unique<VirtualClock>(static_cast<time_t>(start));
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

// Members initialize in declaration order, so document_ and clock_ exist before bmc takes them.
// virtualClock_ is a non-owning view of clock_ and is null for a wall clock.
SimMachine::SimMachine(nlohmann::json profile, ClockKind clockKind)
    : document_(WithDefaults(std::move(profile))),
      clock_(MakeClock(document_, clockKind)),
      virtualClock_(dynamic_cast<VirtualClock*>(clock_.get())),
      bmc(*clock_, document_["bmc"]) {
  smiGate.attach(ports);
  smiGate.setReg(0x10, static_cast<uint8_t>(MemberNumber(Member(document_, "smi_gate"), "reg10", 1, 0xFF)));
  speakerDevice.attach(ports);
  const nlohmann::json& speaker = Member(document_, "speaker");
  speakerDevice.restore(MemberFlag(speaker, "on"), MemberNumber(speaker, "hertz"));
  ConfigureSmbios(document_["smbios"], memory);
  pci.configure(document_["pci"]);
  AttachInterfaces(document_["interfaces"], ports, pci, bmc, devices);
}

nlohmann::json SimMachine::state() const {
  nlohmann::json out = document_;
  // A section that was not an object is written back as one.
  if (!out["smi_gate"].is_object()) out["smi_gate"] = nlohmann::json::object();
  out["smi_gate"]["reg10"] = smiGate.reg(0x10);
  // The section is replaced whole, so its other members are dropped, while "smi_gate" keeps its
  // own.
  out["speaker"] = {{"on", speakerDevice.sounding()}, {"hertz", speakerDevice.hertz()}};
  // On the wall clock a "virtual_time" from the profile passes through unchanged.
  if (virtualClock_) out["virtual_time"] = static_cast<int64_t>(virtualClock_->now());
  return out;
}

}  // namespace morva::sim
