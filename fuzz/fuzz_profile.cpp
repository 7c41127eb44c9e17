// The simulated machine built from a broken profile: either the input as a
// JSON document (inputs that do not parse are skipped), or the default
// profile with input-chosen members anywhere in it replaced by values of
// other types and sizes, or removed. Then a short session: the SMBIOS
// board identification, interface detection, Get Device ID over each
// interface, a few reads of the BMC's records, and the state the machine
// would save. Nothing may throw, crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "app/system.h"
#include "fuzz_input.h"
#include "sim/memory_console.h"
#include "sim/profile.h"
#include "sim/sim_platform.h"

using namespace morva;
using morva::fuzz::FuzzInput;
using nlohmann::json;

namespace {

// A value of any JSON type, of any size the input asks for.
json RandomValue(FuzzInput& in, int depth = 0) {
  switch (in.range(0, depth < 2 ? 11 : 8)) {
    case 0:
      return nullptr;
    case 1:
      return in.flag();
    case 2:
      return static_cast<int64_t>(in.rangeInt(-3, 300));
    case 3:
      return static_cast<int64_t>(static_cast<int32_t>(in.u32())) * (in.flag() ? 1 : 1000000000LL);
    case 4:
      return static_cast<uint64_t>(in.u32()) << 32 | in.u32();
    case 5:
      return static_cast<double>(static_cast<int32_t>(in.u32())) / 7.0;
    case 6: {
      static constexpr const char* kTexts[] = {"",           "0",    "-1",      "0x10", "0xFFFFFFFFFFFFFFFFFF",
                                               "4294967296", "1e3",  " 5",      "true", "above",
                                               "virtual",    "wall", "mapping", "BUSY", "WR_END"};
      return in.pick(kTexts);
    }
    case 7:
    case 8: {
      std::string text;
      for (uint8_t b : in.run(40)) text.push_back(static_cast<char>(0x20 + b % 0x5F));
      return text;
    }
    case 9:
      return json::array();
    case 10: {
      json array = json::array();
      for (uint32_t n = in.range(0, 6); n > 0; --n) array.push_back(RandomValue(in, depth + 1));
      return array;
    }
    default: {
      json object = json::object();
      for (uint32_t n = in.range(0, 3); n > 0; --n)
        object[in.flag() ? "present" : "faults"] = RandomValue(in, depth + 1);
      return object;
    }
  }
}

// Walks from the root to an input-chosen node and replaces or removes it.
void Mutate(json& root, FuzzInput& in) {
  json* node = &root;
  json* parent = nullptr;
  std::string key;
  size_t index = 0;
  for (int depth = 0; depth < 12; ++depth) {
    bool descend = (node->is_object() || node->is_array()) && !node->empty() && in.range(0, 3) != 0;
    if (!descend) break;
    parent = node;
    if (node->is_object()) {
      auto it = node->begin();
      std::advance(it, in.range(0, static_cast<uint32_t>(node->size() - 1)));
      key = it.key();
      node = &it.value();
    } else {
      index = in.range(0, static_cast<uint32_t>(node->size() - 1));
      node = &(*node)[index];
    }
  }
  if (parent != nullptr && in.range(0, 5) == 0) {
    if (parent->is_object())
      parent->erase(key);
    else
      parent->erase(index);
    return;
  }
  *node = RandomValue(in);
}

// Physical memory that never fails a mapping: a table the profile puts
// where it cannot be mapped would end the program by design, which is not
// what this target looks for.
class MappingAlwaysWorks : public PhysicalMemory {
 public:
  explicit MappingAlwaysWorks(PhysicalMemory& inner) : inner_(inner) {}
  bool readBelow1M(uint32_t address, uint8_t* destination, uint32_t length) override {
    return inner_.readBelow1M(address, destination, length);
  }
  MapStatus mapAndRead(uint32_t address, uint32_t length, uint8_t* destination) override {
    if (inner_.mapAndRead(address, length, destination) != MapStatus::Ok) std::memset(destination, 0, length);
    return MapStatus::Ok;
  }

 private:
  PhysicalMemory& inner_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  morva::fuzz::SilenceStdout();
  if (size == 0) return 0;
  json profile;
  if (data[0] == '{' || data[0] == '[') {
    profile = json::parse(data, data + size, nullptr, false);
    if (profile.is_discarded()) return 0;
  } else {
    static const json kDefault = sim::DefaultProfile();
    FuzzInput in(data + 1, size - 1);
    profile = kDefault;
    // The default profile has every interface off but KCS; turn the others
    // on now and then so that their device models meet the mutations too.
    if (data[0] & 1)
      for (auto& [name, entry] : profile["interfaces"].items()) entry["present"] = true;
    for (uint32_t n = in.range(1, 8); n > 0; --n) Mutate(profile, in);
  }

  sim::MemoryConsole console;
  sim::SimPlatform sim(std::move(profile), console, sim::ClockKind::Virtual);
  System sys(sim.platform);

  MappingAlwaysWorks memory(sim.machine.memory);
  auto dmi = std::make_unique<Dmi>(memory);
  dmi->DetectMotherBoard();

  if (init_ipmi(sys.transport) == 0) {
    // Over every interface the profile left in place (an absent one would
    // only time out, at the cost of thousands of polls).
    for (int n = 0; n < kInterfaceCount; ++n) {
      SetInterface(sys.transport, n);
      if (sys.transport.imbif_mode == n && sys.transport.ImbIf->Probe(sys.transport) == 1) sys.ipmi.GetDeviceID();
    }
    SetInterface(sys.transport, kModeKcs);
    uint8_t record[128];
    sys.ipmi.GetSelInfo();
    sys.ipmi.GetSelEntry(0, 0, 0, 0xFF, record, sizeof record);
    sys.ipmi.ReserveSdrRepository();
    sys.ipmi.GetSdr(0, 0, 0, 0xFF, record, sizeof record);
    sys.ipmi.ReadFruInventoryData(0, 0, 2, record);
    sys.ipmi.GetSensorReading(1);
    sys.ipmi.GetSelTime();
  }
  // What the machine saves at exit: its state, written out as text.
  std::string saved = sim.machine.state().dump();
  (void)saved;
  return 0;
}
