/*
 * Reads loosely typed profile values, falling back on the caller's default or an empty result
 * where a member is absent or has the wrong type. Int, Bool and Byte all rest on IntValue and so
 * accept the same spellings, while the MAC and IPv6 parsers build on FromHex. The readers leave
 * the document alone; Object, Array, PutBytes and AssignRecordIds change it.
 */
#include "sim/bmc/bmc_json.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace morva::sim::bmcjson {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Printable(const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes)
    if (b < 0x20 || b > 0x7E) return false;
  return true;
}

}  // namespace

// Creates the member if absent and replaces one of another type, losing its old value. The parent
// must be an object or null, as operator[] with a key throws on other types.
json& Object(json& parent, const char* name) {
  json& member = parent[name];
  if (!member.is_object()) member = json::object();
  return member;
}

json& Array(json& parent, const char* name) {
  json& member = parent[name];
  if (!member.is_array()) member = json::array();
  return member;
}

int64_t IntValue(const json& value, int64_t fallback) {
  auto bounded = [](int64_t v) { return std::clamp(v, -kIntLimit, kIntLimit); };
  // Tested before the signed case, because the library counts unsigned numbers as integers too.
  // The limit is applied before the cast, so a huge value cannot turn negative.
  if (value.is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(value.get<uint64_t>(), kIntLimit));
  if (value.is_number_integer()) return bounded(value.get<int64_t>());
  if (value.is_number_float()) {
    double d = value.get<double>();
    // NaN would pass through clamp unchanged, and casting it to an integer is undefined.
    return std::isnan(d) ? fallback : static_cast<int64_t>(std::clamp<double>(d, -kIntLimit, kIntLimit));
  }
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    // For empty text strtoll would stop at the terminator at once, and the check below would
    // accept it as 0.
    if (text.empty()) return fallback;
    char* end = nullptr;
    // Base 0 takes the radix from the prefix: "0x20" gives 32 and "010" gives 8. Trailing
    // characters, as in "12x", lead to the fallback.
    long long parsed = std::strtoll(text.c_str(), &end, 0);  // saturates when out of range
    if (end != nullptr && *end == '\0') return bounded(parsed);
  }
  return fallback;
}

int64_t Int(const json& object, const char* name, int64_t fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(name);
  return it == object.end() ? fallback : IntValue(*it, fallback);
}

bool Bool(const json& object, const char* name, bool fallback) {
  // Any nonzero number is true, but the text "true" is no number and gives the fallback.
  return Int(object, name, fallback ? 1 : 0) != 0;
}

std::string Text(const json& object, const char* name, const std::string& fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

uint8_t Byte(const json& object, const char* name, int fallback) {
  // Keeps the low 8 bits without clamping: 0x1FF gives 0xFF.
  return static_cast<uint8_t>(Int(object, name, fallback));
}

// Separators may fall anywhere, even within a pair, so "1 2" gives 0x12. Parsing ends at the first
// other character, keeping the bytes so far, and an unpaired last digit is dropped.
std::vector<uint8_t> FromHex(const std::string& text) {
  std::vector<uint8_t> bytes;
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == ':' || c == '\n' || c == '\t') continue;
    int digit = HexDigit(c);
    if (digit < 0) break;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  return bytes;
}

std::string ToHex(const uint8_t* bytes, size_t length) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

void ParseIpv4(const std::string& text, uint8_t out[4]) {
  unsigned parts[4];
  char tail;
  if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) == 4 &&
      parts[0] < 256 && parts[1] < 256 && parts[2] < 256 && parts[3] < 256) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(parts[i]);
    return;
  }
  for (int i = 0; i < 4; ++i) out[i] = 0;
}

std::string FormatIpv4(const uint8_t in[4]) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", in[0], in[1], in[2], in[3]);
  return text;
}

void ParseMac(const std::string& text, uint8_t out[6]) {
  std::vector<uint8_t> bytes = FromHex(text);
  // All or nothing: any other byte count gives an all-zero address, and bytes is not indexed past
  // its end.
  bool valid = bytes.size() == 6;
  for (int i = 0; i < 6; ++i) out[i] = valid ? bytes[i] : 0;
}

std::string FormatMac(const uint8_t in[6]) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", in[0], in[1], in[2], in[3], in[4], in[5]);
  return text;
}

void ParseIpv6(const std::string& text, uint8_t out[16]) {
  std::vector<uint8_t> bytes = FromHex(text);
  // Only the full form passes, 32 digits and 7 separators making 39 characters; a shortened form
  // such as "::1" gives all zeros.
  bool valid = bytes.size() == 16 && text.size() == 39;
  for (int i = 0; i < 16; ++i) out[i] = valid ? bytes[i] : 0;
}

std::string FormatIpv6(const uint8_t in[16]) {
  char text[40];
  std::snprintf(text, sizeof text, "%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x", in[0],
                in[1], in[2], in[3], in[4], in[5], in[6], in[7], in[8], in[9], in[10], in[11], in[12], in[13], in[14],
                in[15]);
  return text;
}

// Gives each kept record a unique ID from 1 to 0xFFFE; the first holder of an ID keeps it. New IDs
// start above the highest valid one, so they cannot clash with a later record: IDs 5, 5 and none
// become 5, 6 and 7. Entries that are not objects are dropped.
void AssignRecordIds(json& records) {
  if (!records.is_array()) records = json::array();
  int64_t highest = 0;
  for (const json& record : records) {
    int64_t id = Int(record, "id", 0);
    if (record.is_object() && id >= 1 && id <= 0xFFFE) highest = std::max(highest, id);
  }
  std::vector<bool> used(0x10000, false);
  json kept = json::array();
  for (json& record : records) {
    if (!record.is_object()) continue;
    int64_t id = Int(record, "id", 0);
    if (id < 1 || id > 0xFFFE || used[static_cast<size_t>(id)]) {
      // Gaps lower down are not reused, so once 0xFFFE is taken a record needing a new ID is
      // dropped.
      if (highest >= 0xFFFE) continue;  // no ID left
      id = ++highest;
      record["id"] = id;
    }
    used[static_cast<size_t>(id)] = true;
    kept.push_back(std::move(record));
  }
  records = std::move(kept);
}

void PutBytes(json& object, const std::string& name, const std::vector<uint8_t>& bytes) {
  // Both forms go first, since GetBytes prefers the hex member and would otherwise return a stale
  // value after a change to printable text.
  object.erase(name);
  object.erase(name + "_hex");
  if (Printable(bytes))
    object[name] = std::string(bytes.begin(), bytes.end());
  else
    object[name + "_hex"] = ToHex(bytes);
}

std::vector<uint8_t> GetBytes(const json& object, const std::string& name) {
  if (!object.is_object()) return {};
  auto hex = object.find(name + "_hex");
  if (hex != object.end() && hex->is_string()) return FromHex(hex->get<std::string>());
  auto text = object.find(name);
  if (text != object.end() && text->is_string()) {
    const std::string& s = text->get_ref<const std::string&>();
    return std::vector<uint8_t>(s.begin(), s.end());
  }
  return {};
}

}  // namespace morva::sim::bmcjson
