// Get Sensor Reading of the simulated BMC (Sensor/Event NetFn). A sensor is
// a full or compact record of the SDR repository with a "reading" block;
// analog readings swing around their raw value as a triangle wave over the
// BMC clock, so they move while a screen watches them and repeat exactly
// for a given time.
#include <algorithm>

#include "sim/bmc/bmc_core.h"
#include "sim/bmc/bmc_json.h"

namespace morva::sim {
namespace {

using nlohmann::json;
using namespace bmcjson;

// raw + a triangle wave of amplitude `swing` and `period` seconds.
uint8_t RawAt(const json& reading, uint32_t time) {
  int64_t raw = Int(reading, "raw", 0);
  int64_t swing = std::clamp<int64_t>(Int(reading, "swing", 0), 0, 255);
  int64_t period = Int(reading, "period", 0);
  if (swing > 0 && period > 0) {
    int64_t x = static_cast<int64_t>(time % static_cast<uint64_t>(period)) * 4 * swing / period;
    raw += x < 2 * swing ? x - swing : 3 * swing - x;
  }
  return static_cast<uint8_t>(std::clamp<int64_t>(raw, 0, 255));
}

// Threshold status of a full record's reading: bit 0 at or below lower
// non-critical, 1 lower critical, 2 lower non-recoverable, 3 at or above
// upper non-critical, 4 upper critical, 5 upper non-recoverable.
uint8_t ThresholdState(const json& record, uint8_t raw) {
  const json& t = record.contains("thresholds") ? record["thresholds"] : json::object();
  if (!t.is_object()) return 0;
  struct Bit {
    const char* name;
    uint8_t bit;
    bool upper;
  };
  static constexpr Bit kBits[] = {{"lnc", 0x01, false}, {"lc", 0x02, false}, {"lnr", 0x04, false},
                                  {"unc", 0x08, true},  {"uc", 0x10, true},  {"unr", 0x20, true}};
  uint8_t state = 0;
  for (const Bit& b : kBits) {
    if (!t.contains(b.name)) continue;
    int64_t limit = Int(t, b.name, 0);
    if (b.upper ? raw >= limit : raw <= limit) state |= b.bit;
  }
  return state;
}

// Reading, flags (events and scanning enabled; bit 5 when the reading is
// unavailable), and the two state bytes.
BmcReply GetSensorReading(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  if (n != 1) return {kCcRequestLengthInvalid, {}};
  const json* record = FindSensorRecord(bmc, d[0]);
  if (record == nullptr || !record->contains("reading") || !(*record)["reading"].is_object())
    return {kCcNotPresent, {}};
  const json& reading = (*record)["reading"];
  uint8_t raw = RawAt(reading, bmc.time());
  uint8_t flags = static_cast<uint8_t>(0xC0 | (Bool(reading, "unavailable", false) ? 0x20 : 0));
  uint8_t state = reading.contains("state")                 ? Byte(reading, "state", 0)
                  : Text(*record, "kind", "full") == "full" ? ThresholdState(*record, raw)
                                                            : 0;
  return {kCcOk, {raw, flags, state, Byte(reading, "state2", 0)}};
}

}  // namespace

void RegisterSensorCommands(BmcCore& bmc) {
  bmc.addCommand(kNetFnSensor, 0x2D, GetSensorReading);
}

}  // namespace morva::sim
