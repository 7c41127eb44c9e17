/*
 * Turns a JSON list of records into the bytes of two kinds of answer. ReadRecordPiece checks the
 * reservation, lets FindRecord resolve the ID to an index, encodes that record through the
 * caller's function and cuts out the requested slice, prefixed with the ID of the record that
 * follows. RepositoryInfo packs a fixed summary with Put16 and Put32. Nothing is kept between
 * calls: the caller passes in both the list and the reservation it holds.
 */
#include "sim/bmc/record_store.h"

#include <algorithm>

#include "sim/bmc/bmc_json.h"

namespace morva::sim {
namespace {

constexpr uint16_t kFirst = 0x0000;
constexpr uint16_t kLast = 0xFFFF;
// The most record bytes one answer carries: a whole 64-byte sensor record.
constexpr size_t kMaxPiece = 64;

// The index of the record an ID names, or records.size().
size_t FindRecord(const nlohmann::json& records, uint16_t id) {
  if (records.empty()) return records.size();
  if (id == kFirst) return 0;
  if (id == kLast) return records.size() - 1;
  for (size_t i = 0; i < records.size(); ++i)
    if (bmcjson::Int(records[i], "id", 0) == id) return i;
  return records.size();
}

}  // namespace

void Put16(std::vector<uint8_t>& out, unsigned value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

BmcReply RepositoryInfo(const nlohmann::json& section, size_t count, int64_t freeBytes, uint8_t support) {
  std::vector<uint8_t> out{0x51};
  Put16(out, static_cast<unsigned>(std::min<size_t>(count, 0xFFFF)));
  Put16(out, static_cast<unsigned>(std::clamp<int64_t>(freeBytes, 0, 0xFFFE)));
  Put32(out, static_cast<uint32_t>(bmcjson::Int(section, "last_add", 0xFFFFFFFF)));
  Put32(out, static_cast<uint32_t>(bmcjson::Int(section, "last_erase", 0xFFFFFFFF)));
  out.push_back(support);
  return {kCcOk, out};
}

BmcReply ReadRecordPiece(const nlohmann::json& records, uint16_t heldReservation, const uint8_t* d, size_t n,
                         RecordEncoder encode) {
  if (n != 6) return {kCcRequestLengthInvalid, {}};
  uint16_t reservation = static_cast<uint16_t>(d[0] | d[1] << 8);
  uint16_t record = static_cast<uint16_t>(d[2] | d[3] << 8);
  uint8_t offset = d[4];
  uint8_t count = d[5];
  // A nonzero reservation must match the held one even at offset 0, so a stale ID is refused there
  // although 0 would be accepted.
  bool reservationOk = reservation == 0 ? offset == 0 : reservation == heldReservation;
  if (!reservationOk) return {kCcInvalidReservation, {}};
  size_t index = FindRecord(records, record);
  if (index >= records.size()) return {kCcNotPresent, {}};
  std::vector<uint8_t> bytes = encode(records[index]);
  if (offset >= bytes.size()) return {kCcParameterOutOfRange, {}};
  size_t rest = bytes.size() - offset;
  // The offset is below the size here, so rest is at least 1. For a 57-byte record at offset 5,
  // counts 0xFF and 100 both take 52 bytes.
  size_t take = count == 0xFF ? rest : std::min<size_t>(count, rest);
  // A piece that is too long is refused rather than shortened, so the caller has to ask again with
  // a smaller count.
  if (take > kMaxPiece) return {kCcCannotReturnCount, {}};
  std::vector<uint8_t> out;
  Put16(out, index + 1 < records.size() ? static_cast<unsigned>(bmcjson::Int(records[index + 1], "id", 0)) : kLast);
  out.insert(out.end(), bytes.begin() + offset, bytes.begin() + offset + static_cast<long>(take));
  return {kCcOk, out};
}

}  // namespace morva::sim
