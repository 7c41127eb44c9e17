// The System Event Log of the simulated BMC (Storage NetFn): information,
// reservation, entries by record ID with any offset and count, clearing with
// the reservation and "CLR" check, and the BMC clock.
#include <algorithm>

#include "sim/bmc/bmc_core.h"
#include "sim/bmc/bmc_json.h"

namespace morva::sim {
namespace {

using nlohmann::json;
using namespace bmcjson;

constexpr size_t kEntrySize = 16;
constexpr uint16_t kFirst = 0x0000;
constexpr uint16_t kLast = 0xFFFF;

json& Sel(BmcCore& bmc) {
  return Object(bmc.state, "sel");
}
json& Entries(BmcCore& bmc) {
  return Array(Sel(bmc), "entries");
}

void Put16(std::vector<uint8_t>& out, unsigned value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The 16 bytes of an entry: either given whole ("bytes", whose record ID is
// replaced by the entry's "id") or as the fields of a system event record.
std::vector<uint8_t> EntryBytes(const json& entry) {
  uint16_t id = static_cast<uint16_t>(Int(entry, "id", 0));
  std::vector<uint8_t> bytes;
  if (entry.contains("bytes")) {
    bytes = FromHex(Text(entry, "bytes"));
    bytes.resize(kEntrySize, 0);
    bytes[0] = static_cast<uint8_t>(id);
    bytes[1] = static_cast<uint8_t>(id >> 8);
    return bytes;
  }
  Put16(bytes, id);
  bytes.push_back(Byte(entry, "record_type", 0x02));
  Put32(bytes, static_cast<uint32_t>(Int(entry, "timestamp", 0)));
  Put16(bytes, static_cast<unsigned>(Int(entry, "generator", 0x0020)));
  bytes.push_back(Byte(entry, "evm_rev", 0x04));
  bytes.push_back(Byte(entry, "sensor_type", 0));
  bytes.push_back(Byte(entry, "sensor", 0));
  bytes.push_back(
      static_cast<uint8_t>((Bool(entry, "deassert", false) ? 0x80 : 0) | (Byte(entry, "event_type", 1) & 0x7F)));
  const json* data = entry.contains("data") && entry["data"].is_array() ? &entry["data"] : nullptr;
  for (size_t i = 0; i < 3; ++i)
    bytes.push_back(data != nullptr && i < data->size() ? static_cast<uint8_t>(IntValue((*data)[i], 0xFF)) : 0xFF);
  return bytes;
}

// A reservation is needed for a partial read and must be the one held; 0
// stands for "none" and serves only whole reads from offset 0.
bool ReservationOk(uint16_t given, uint16_t held, bool partial) {
  if (given == 0) return !partial;
  return given == held;
}

BmcReply GetSelInfo(BmcCore& bmc, const uint8_t*, size_t n, uint8_t) {
  if (n != 0) return {kCcRequestLengthInvalid, {}};
  json& sel = Sel(bmc);
  size_t count = Entries(bmc).size();
  int64_t capacity = Int(sel, "capacity", 512);
  int64_t free = std::clamp<int64_t>((capacity - static_cast<int64_t>(count)) * 16, 0, 0xFFFF);
  std::vector<uint8_t> out{0x51};
  Put16(out, static_cast<unsigned>(std::min<size_t>(count, 0xFFFF)));
  Put16(out, static_cast<unsigned>(free));
  Put32(out, static_cast<uint32_t>(Int(sel, "last_add", 0xFFFFFFFF)));
  Put32(out, static_cast<uint32_t>(Int(sel, "last_erase", 0xFFFFFFFF)));
  out.push_back(0x02);  // Reserve SEL supported
  return {kCcOk, out};
}

BmcReply ReserveSel(BmcCore& bmc, const uint8_t*, size_t n, uint8_t) {
  if (n != 0) return {kCcRequestLengthInvalid, {}};
  bmc.selReservation = bmc.newReservation();
  std::vector<uint8_t> out;
  Put16(out, bmc.selReservation);
  return {kCcOk, out};
}

BmcReply GetSelEntry(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  if (n != 6) return {kCcRequestLengthInvalid, {}};
  uint16_t reservation = static_cast<uint16_t>(d[0] | d[1] << 8);
  uint16_t record = static_cast<uint16_t>(d[2] | d[3] << 8);
  uint8_t offset = d[4];
  uint8_t count = d[5];
  if (!ReservationOk(reservation, bmc.selReservation, offset != 0)) return {kCcInvalidReservation, {}};
  json& entries = Entries(bmc);
  if (entries.empty()) return {kCcNotPresent, {}};
  size_t index = entries.size();
  if (record == kFirst)
    index = 0;
  else if (record == kLast)
    index = entries.size() - 1;
  else
    for (size_t i = 0; i < entries.size(); ++i)
      if (Int(entries[i], "id", 0) == record) {
        index = i;
        break;
      }
  if (index == entries.size()) return {kCcNotPresent, {}};
  if (offset >= kEntrySize) return {kCcParameterOutOfRange, {}};
  size_t take = count == 0xFF ? kEntrySize - offset : std::min<size_t>(count, kEntrySize - offset);
  std::vector<uint8_t> out;
  Put16(out, index + 1 < entries.size() ? static_cast<unsigned>(Int(entries[index + 1], "id", 0)) : kLast);
  std::vector<uint8_t> bytes = EntryBytes(entries[index]);
  out.insert(out.end(), bytes.begin() + offset, bytes.begin() + offset + static_cast<long>(take));
  return {kCcOk, out};
}

// Clear SEL: reservation, 'C' 'L' 'R', then 0xAA to erase or 0x00 to ask.
// The answer is the erasure progress: 0 in progress, 1 completed. The
// profile's "erase_seconds" say how long an erase takes on the BMC clock.
BmcReply ClearSel(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  if (n != 6) return {kCcRequestLengthInvalid, {}};
  uint16_t reservation = static_cast<uint16_t>(d[0] | d[1] << 8);
  if (reservation == 0 || reservation != bmc.selReservation) return {kCcInvalidReservation, {}};
  if (d[2] != 'C' || d[3] != 'L' || d[4] != 'R' || (d[5] != 0xAA && d[5] != 0x00)) return {kCcInvalidDataField, {}};
  json& sel = Sel(bmc);
  uint32_t now = bmc.time();
  if (d[5] == 0xAA) {
    Entries(bmc) = json::array();
    sel["last_erase"] = now;
    sel["erase_started"] = now;
  }
  int64_t started = Int(sel, "erase_started", 0);
  bool done = static_cast<int64_t>(now) - started >= Int(sel, "erase_seconds", 0);
  return {kCcOk, {static_cast<uint8_t>(done ? 0x01 : 0x00)}};
}

BmcReply GetSelTime(BmcCore& bmc, const uint8_t*, size_t n, uint8_t) {
  if (n != 0) return {kCcRequestLengthInvalid, {}};
  std::vector<uint8_t> out;
  Put32(out, bmc.time());
  return {kCcOk, out};
}

BmcReply SetSelTime(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  if (n != 4) return {kCcRequestLengthInvalid, {}};
  bmc.setTime(static_cast<uint32_t>(d[0] | d[1] << 8 | d[2] << 16 | static_cast<uint32_t>(d[3]) << 24));
  return {};
}

}  // namespace

void RegisterSelCommands(BmcCore& bmc) {
  AssignRecordIds(Entries(bmc));
  bmc.addCommand(kNetFnStorage, 0x40, GetSelInfo);
  bmc.addCommand(kNetFnStorage, 0x42, ReserveSel);
  bmc.addCommand(kNetFnStorage, 0x43, GetSelEntry);
  bmc.addCommand(kNetFnStorage, 0x47, ClearSel);
  bmc.addCommand(kNetFnStorage, 0x48, GetSelTime);
  bmc.addCommand(kNetFnStorage, 0x49, SetSelTime);
}

nlohmann::json DefaultSelSection() {
  auto event = [](int id, int64_t timestamp, int sensorType, int sensor, int eventType, bool deassert,
                  std::initializer_list<int> data) {
    return json{{"id", id},         {"timestamp", timestamp},  {"sensor_type", sensorType},
                {"sensor", sensor}, {"event_type", eventType}, {"deassert", deassert},
                {"data", data}};
  };
  return {{"capacity", 512},
          {"erase_seconds", 0},
          {"last_add", 1699996800},
          {"last_erase", 1699900000},
          {"entries",
           {// CPU1 Temp above its upper non-critical threshold (82 over 80), and back.
            event(1, 1699990000, 0x01, 0x31, 0x01, false, {0x57, 0x52, 0x50}),
            event(2, 1699990300, 0x01, 0x31, 0x01, true, {0x57, 0x4E, 0x50}),
            // System event: OEM system boot.
            event(3, 1699995000, 0x12, 0x70, 0x6F, false, {0x01, 0xFF, 0xFF}),
            // Chassis intrusion.
            event(4, 1699996000, 0x05, 0x4F, 0x6F, false, {0x00, 0xFF, 0xFF}),
            // +12V below its lower critical threshold.
            event(5, 1699996800, 0x02, 0x42, 0x01, false, {0x52, 0xB4, 0xB8})}}};
}

}  // namespace morva::sim
