// The Sensor Data Record repository of the simulated BMC (Storage NetFn):
// information, reservation and Get SDR with offset and count. Records are
// described in the profile by their fields (full and compact sensor
// records) or as raw bytes (any other record type) and built on request.
#include <string>

#include "sim/bmc/bmc_core.h"
#include "sim/bmc/bmc_json.h"
#include "sim/bmc/record_store.h"

namespace morva::sim {
namespace {

using nlohmann::json;
using namespace bmcjson;

// The longest name that keeps a full record within one answer: 5 header bytes, 42 fixed body
// bytes, the type/length byte and 16 characters make 64.
constexpr size_t kMaxName = 16;

json& Sdr(BmcCore& bmc) {
  return Object(bmc.state, "sdr");
}
// The reference points into bmc.state, so changes made through it, such as the IDs assigned at
// registration, stay in the state document.
json& Records(BmcCore& bmc) {
  return Array(Sdr(bmc), "records");
}

std::string Kind(const json& record) {
  return Text(record, "kind", "full");
}

// Sensor units 1: analog format, rate unit, modifier-unit use, percentage.
uint8_t Units1(const json& units) {
  // Each field is masked before shifting so that an oversized profile value cannot spill into its
  // neighbours. Format 2 with percentage set gives 2 << 6 | 1 = 0x81.
  return static_cast<uint8_t>((Byte(units, "format", 0) & 0x03) << 6 | (Byte(units, "rate", 0) & 0x07) << 3 |
                              (Byte(units, "modifier_use", 0) & 0x03) << 1 |
                              (Bool(units, "percentage", false) ? 1 : 0));
}

// Owner, number, entity, initialisation, capabilities, types, masks and
// units: bytes 5..22, shared by full and compact records.
void SensorCommon(const json& r, std::vector<uint8_t>& out, uint16_t readingMask) {
  out.push_back(Byte(r, "owner", 0x20));
  out.push_back(Byte(r, "lun", 0));
  out.push_back(Byte(r, "number", 0));
  out.push_back(Byte(r, "entity", 0));
  out.push_back(Byte(r, "instance", 1));
  out.push_back(Byte(r, "init", 0x7F));
  out.push_back(Byte(r, "capabilities", 0x68));
  out.push_back(Byte(r, "sensor_type", 0));
  out.push_back(Byte(r, "event_type", 0x01));
  Put16(out, static_cast<unsigned>(Int(r, "assert_mask", 0)));
  Put16(out, static_cast<unsigned>(Int(r, "deassert_mask", 0)));
  // The readingMask argument is only the fallback: a "reading_mask" in the profile wins over the
  // mask FullRecord derives from its thresholds.
  Put16(out, static_cast<unsigned>(Int(r, "reading_mask", readingMask)));
  const json& units = r.contains("units") ? r["units"] : json::object();
  out.push_back(Units1(units));
  out.push_back(Byte(units, "base", 0));
  out.push_back(Byte(units, "modifier", 0));
}

void IdString(const json& r, std::vector<uint8_t>& out) {
  std::string name = Text(r, "name");
  if (name.size() > kMaxName) name.resize(kMaxName);
  // The two top bits mark the encoding and the low bits hold the length, so "FAN1" starts with
  // 0xC4. The length is taken after the cut, so it matches the bytes that follow.
  out.push_back(static_cast<uint8_t>(0xC0 | name.size()));  // 8-bit ASCII
  out.insert(out.end(), name.begin(), name.end());
}

// The thresholds in the order of the record (UNR, UC, UNC, LNR, LC, LNC)
// and the bits of the readable-threshold mask.
struct Threshold {
  const char* name;
  uint8_t maskBit;
};
// FullRecord writes the threshold bytes in the order of this table, so reordering it changes the
// record layout. The mask bits are the ones ThresholdState reports for the same names.
constexpr Threshold kThresholds[] = {{"unr", 0x20}, {"uc", 0x10}, {"unc", 0x08},
                                     {"lnr", 0x04}, {"lc", 0x02}, {"lnc", 0x01}};

// Builds the body in wire order, where each push fixes the position of all later bytes. The
// readable mask is collected first because SensorCommon writes it ahead of the thresholds
// themselves. CPU1 Temp, with uc, unc and lnc, gets 0x10 | 0x08 | 0x01 = 0x19.
std::vector<uint8_t> FullRecord(const json& r) {
  const json& thresholds = r.contains("thresholds") ? r["thresholds"] : json::object();
  uint16_t readable = 0;
  for (const Threshold& t : kThresholds)
    if (thresholds.is_object() && thresholds.contains(t.name)) readable |= t.maskBit;
  std::vector<uint8_t> out;
  SensorCommon(r, out, readable);
  int m = static_cast<int>(Int(r, "m", 1));
  int b = static_cast<int>(Int(r, "b", 0));
  int accuracy = static_cast<int>(Int(r, "accuracy", 0));
  out.push_back(Byte(r, "linearization", 0));
  out.push_back(static_cast<uint8_t>(m));
  // M and B are 10-bit two's complement numbers (-512 to 511): the low byte goes first, then bits
  // 9..8 on top of the next byte. M = 300 (0x12C) gives 0x2C and 0x40 plus the tolerance; B = -5
  // gives 0xFB and 0xC0 plus the low accuracy bits.
  out.push_back(static_cast<uint8_t>(((m >> 8) & 0x03) << 6 | (Byte(r, "tolerance", 0) & 0x3F)));
  out.push_back(static_cast<uint8_t>(b));
  out.push_back(static_cast<uint8_t>(((b >> 8) & 0x03) << 6 | (accuracy & 0x3F)));
  // Accuracy is split as well, its low 6 bits in the byte before and its high 4 bits here: 100
  // becomes 0x24 there and 0x10 here.
  out.push_back(static_cast<uint8_t>(((accuracy >> 6) & 0x0F) << 4 | (Byte(r, "accuracy_exp", 0) & 0x03) << 2 |
                                     (Byte(r, "direction", 0) & 0x03)));
  // Both exponents are signed 4-bit values, -8 to 7, so the mask keeps their two's complement: an
  // r_exp of -2 becomes 0xE and the byte 0xE0.
  out.push_back(static_cast<uint8_t>((Int(r, "r_exp", 0) & 0x0F) << 4 | (Int(r, "b_exp", 0) & 0x0F)));
  out.push_back(Byte(r, "analog_flags", 0x01));  // nominal reading given
  out.push_back(Byte(r, "nominal", 0));
  out.push_back(Byte(r, "normal_max", 0xFF));
  out.push_back(Byte(r, "normal_min", 0x00));
  out.push_back(Byte(r, "sensor_max", 0xFF));
  out.push_back(Byte(r, "sensor_min", 0x00));
  // A threshold the profile leaves out still takes its byte, as 0, to keep the layout fixed; the
  // readable mask tells that it is not in use.
  for (const Threshold& t : kThresholds) out.push_back(Byte(thresholds, t.name, 0));
  out.push_back(Byte(r, "hysteresis_positive", 2));
  out.push_back(Byte(r, "hysteresis_negative", 2));
  out.push_back(0);
  out.push_back(0);
  out.push_back(Byte(r, "oem", 0));
  IdString(r, out);
  return out;
}

// Carries no conversion factors or thresholds, so the reading mask falls back to 0 and must come
// from the profile if wanted. The body is 26 fixed bytes plus the type/length byte and the name,
// at most 48 bytes with the header.
std::vector<uint8_t> CompactRecord(const json& r) {
  std::vector<uint8_t> out;
  SensorCommon(r, out, 0);
  Put16(out, static_cast<unsigned>(Int(r, "sharing", 0x0001)));
  out.push_back(Byte(r, "hysteresis_positive", 0));
  out.push_back(Byte(r, "hysteresis_negative", 0));
  out.push_back(0);
  out.push_back(0);
  out.push_back(0);
  out.push_back(Byte(r, "oem", 0));
  IdString(r, out);
  return out;
}

// The whole record: header (record ID, SDR version, type, length of the
// rest) and body.
std::vector<uint8_t> RecordBytes(const json& r) {
  std::string kind = Kind(r);
  uint8_t type = 0x01;
  std::vector<uint8_t> body;
  if (kind == "compact") {
    type = 0x02;
    body = CompactRecord(r);
  } else if (kind == "raw") {
    type = Byte(r, "record_type", 0xC0);
    body = FromHex(Text(r, "body"));
    // With the 5 header bytes the record is at most 255 bytes long, so its length fits the
    // header's single byte and the one-byte offset of Get SDR reaches its last byte.
    if (body.size() > 250) body.resize(250);
  } else {
    body = FullRecord(r);
  }
  std::vector<uint8_t> out;
  Put16(out, static_cast<unsigned>(Int(r, "id", 0)));
  out.push_back(Byte(r, "version", 0x51));
  out.push_back(type);
  // Counts the body alone, without the 5 header bytes: the default locator record has 14 body
  // bytes, so it says 0x0E while the whole record is 19 bytes.
  out.push_back(static_cast<uint8_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

BmcReply GetSdrRepositoryInfo(BmcCore& bmc, const uint8_t*, size_t n, uint8_t) {
  if (n != 0) return {kCcRequestLengthInvalid, {}};
  json& sdr = Sdr(bmc);
  json& records = Records(bmc);
  int64_t used = 0;
  // Encodes every record just to measure it, so the sum follows the real lengths, names included.
  // The default records take 379 bytes, leaving 8192 - 379 = 7813. The difference may go negative
  // when the records outgrow the capacity; RepositoryInfo then reports 0.
  for (const json& r : records) used += static_cast<int64_t>(RecordBytes(r).size());
  // Non-modal updates, Reserve SDR Repository supported.
  return RepositoryInfo(sdr, records.size(), Int(sdr, "capacity_bytes", 0x2000) - used, 0x22);
}

BmcReply ReserveSdr(BmcCore& bmc, const uint8_t*, size_t n, uint8_t) {
  if (n != 0) return {kCcRequestLengthInvalid, {}};
  // One reservation is held at a time: a new one replaces it, and a reader still using the old ID
  // gets kCcInvalidReservation from ReadRecordPiece.
  bmc.sdrReservation = bmc.newReservation();
  std::vector<uint8_t> out;
  Put16(out, bmc.sdrReservation);
  return {kCcOk, out};
}

BmcReply GetSdr(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  // The request length is checked inside ReadRecordPiece before d is read. The record is encoded
  // anew for each piece, so a change to its fields between two pieces shows up in the later one.
  return ReadRecordPiece(Records(bmc), bmc.sdrReservation, d, n, RecordBytes);
}

}  // namespace

const nlohmann::json* FindSensorRecord(BmcCore& bmc, uint8_t number) {
  for (const json& r : Records(bmc)) {
    std::string kind = Kind(r);
    // The fallback -1 equals no uint8_t, so a record without a number is never matched. The first
    // match wins, and the LUN is not compared. The returned pointer refers to the state's own
    // record, so it must not be kept across changes to the list.
    if ((kind == "full" || kind == "compact") && Int(r, "number", -1) == number) return &r;
  }
  return nullptr;
}

void RegisterSdrCommands(BmcCore& bmc) {
  // Must come before any request is served: lookups and the Next Record ID rely on unique IDs that
  // avoid 0x0000 and 0xFFFF, which FindRecord treats as first and last. It also leaves only
  // objects in the list.
  AssignRecordIds(Records(bmc));
  bmc.addCommand(kNetFnStorage, 0x20, GetSdrRepositoryInfo);
  bmc.addCommand(kNetFnStorage, 0x22, ReserveSdr);
  bmc.addCommand(kNetFnStorage, 0x23, GetSdr);
}

// The records carry no "id"; they receive one in RegisterSdrCommands once this section is part of
// the state.
nlohmann::json DefaultSdrSection() {
  json celsius = {{"base", 1}};
  json volts = {{"base", 4}};
  json rpm = {{"base", 18}};
  // Threshold sensors assert and deassert their upper and lower events.
  int thresholdEvents = 0x0A95;
  // Nominal, threshold and reading values are raw counts, before the factors apply: the +12V upper
  // critical limit of 220 means 220 * 6 * 10^-2 = 13.2 V. The CPU1 reading swings between 41 and
  // 49, below its limit of 80. The compact sensors give their "state" directly, since no
  // thresholds exist to derive it from.
  json records = json::array({
      {{"kind", "full"},
       {"number", 0x31},
       {"name", "CPU1 Temp"},
       {"entity", 3},
       {"sensor_type", 0x01},
       {"event_type", 0x01},
       {"assert_mask", thresholdEvents},
       {"deassert_mask", thresholdEvents},
       {"units", celsius},
       {"m", 1},
       {"nominal", 45},
       {"thresholds", {{"uc", 90}, {"unc", 80}, {"lnc", 5}}},
       {"reading", {{"raw", 45}, {"swing", 4}, {"period", 120}}}},
      {{"kind", "full"},
       {"number", 0x32},
       {"name", "System Temp"},
       {"entity", 7},
       {"sensor_type", 0x01},
       {"event_type", 0x01},
       {"units", celsius},
       {"m", 1},
       {"nominal", 30},
       {"thresholds", {{"uc", 65}, {"unc", 55}}},
       {"reading", {{"raw", 31}, {"swing", 2}, {"period", 300}}}},
      // 3.3 V: 165 * 2 * 10^-2.
      {{"kind", "full"},
       {"number", 0x41},
       {"name", "+3.3V"},
       {"entity", 7},
       {"sensor_type", 0x02},
       {"event_type", 0x01},
       {"units", volts},
       {"m", 2},
       {"r_exp", -2},
       {"nominal", 165},
       {"thresholds", {{"uc", 182}, {"lc", 148}}},
       {"reading", {{"raw", 165}, {"swing", 2}, {"period", 60}}}},
      // 12 V: 200 * 6 * 10^-2.
      {{"kind", "full"},
       {"number", 0x42},
       {"name", "+12V"},
       {"entity", 7},
       {"sensor_type", 0x02},
       {"event_type", 0x01},
       {"units", volts},
       {"m", 6},
       {"r_exp", -2},
       {"nominal", 200},
       {"thresholds", {{"uc", 220}, {"lc", 184}}},
       {"reading", {{"raw", 200}, {"swing", 1}, {"period", 90}}}},
      // 5400 RPM: 90 * 60.
      {{"kind", "full"},
       {"number", 0x50},
       {"name", "FAN1"},
       {"entity", 29},
       {"sensor_type", 0x04},
       {"event_type", 0x01},
       {"units", rpm},
       {"m", 60},
       {"nominal", 90},
       {"thresholds", {{"lc", 10}, {"lnc", 20}}},
       {"reading", {{"raw", 90}, {"swing", 5}, {"period", 45}}}},
      {{"kind", "compact"},
       {"number", 0x4F},
       {"name", "Chassis Intru"},
       {"entity", 23},
       {"sensor_type", 0x05},
       {"event_type", 0x6F},
       {"assert_mask", 0x0001},
       {"reading_mask", 0x0001},
       {"reading", {{"raw", 0}, {"state", 0x01}}}},
      {{"kind", "compact"},
       {"number", 0x90},
       {"name", "PS1 Status"},
       {"entity", 10},
       {"sensor_type", 0x08},
       {"event_type", 0x6F},
       {"assert_mask", 0x000B},
       {"reading_mask", 0x000B},
       {"reading", {{"raw", 0}, {"state", 0x01}}}},
      // The BMC's own management controller device locator (type 0x12):
      // slave address 0x20, channel 0, power state, device capabilities,
      // three reserved bytes, entity 0x2E, instance, OEM byte, "BMC".
      {{"kind", "raw"}, {"record_type", 0x12}, {"body", "200000BF0000002E0100C3424D43"}},
  });
  // The capacity equals the fallback in GetSdrRepositoryInfo, so a profile that omits it reports
  // the same free space for the same records.
  return {{"capacity_bytes", 0x2000}, {"last_add", 1699900000}, {"last_erase", 1699900000}, {"records", records}};
}

}  // namespace morva::sim
