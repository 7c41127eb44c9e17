// The System Event Log of the simulated BMC (Storage NetFn): information,
// reservation, entries by record ID with any offset and count, clearing with
// the reservation and "CLR" check, and the BMC clock.
#include "sim/bmc/bmc_core.h"
#include "sim/bmc/bmc_json.h"
#include "sim/bmc/record_store.h"

namespace morva::sim {
namespace {

using nlohmann::json;
using namespace bmcjson;

constexpr size_t kEntrySize = 16;

json& Sel(BmcCore& bmc) {
  return Object(bmc.state, "sel");
}
json& Entries(BmcCore& bmc) {
  return Array(Sel(bmc), "entries");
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

BmcReply GetSelInfo(BmcCore& bmc, const uint8_t*, size_t n, uint8_t) {
  if (n != 0) return {kCcRequestLengthInvalid, {}};
  json& sel = Sel(bmc);
  size_t count = Entries(bmc).size();
  int64_t capacity = Int(sel, "capacity", 512);
  return RepositoryInfo(sel, count, (capacity - static_cast<int64_t>(count)) * 16, 0x02);  // Reserve SEL supported
}

BmcReply ReserveSel(BmcCore& bmc, const uint8_t*, size_t n, uint8_t) {
  if (n != 0) return {kCcRequestLengthInvalid, {}};
  bmc.selReservation = bmc.newReservation();
  std::vector<uint8_t> out;
  Put16(out, bmc.selReservation);
  return {kCcOk, out};
}

BmcReply GetSelEntry(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  return ReadRecordPiece(Entries(bmc), bmc.selReservation, d, n, EntryBytes);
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
