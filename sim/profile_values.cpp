/*
 * Reads single values out of a profile without ever failing loudly: Member finds the value, the
 * typed readers check its kind, and a mismatch becomes the fallback. ProfileNumber is the one
 * place where numbers are parsed and limited.
 */
#include "sim/profile_values.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

namespace morva::sim {

bool ProfileNumber(const nlohmann::json& value, uint64_t max, uint64_t& out) {
  uint64_t n = 0;
  if (value.is_number_unsigned()) {
    n = value.get<uint64_t>();
  } else if (value.is_number_integer()) {
    int64_t v = value.get<int64_t>();
    if (v < 0) return false;
    n = static_cast<uint64_t>(v);
  } else if (value.is_string()) {
    // strtoull would also take leading blanks and a sign; a profile number
    // starts with its first digit.
    const std::string& text = value.get_ref<const std::string&>();
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 follows the C prefixes: "0x10" is 16 and "010" is 8.
    n = std::strtoull(text.c_str(), &end, 0);
    // Overflow shows only in errno, which is why it is cleared first. The end check rejects "12k",
    // and also "0x", where parsing stops at the x.
    if (errno != 0 || *end != '\0') return false;
  } else {
    return false;
  }
  // On failure `out` keeps its old value.
  if (n > max) return false;
  out = n;
  return true;
}

const nlohmann::json& Member(const nlohmann::json& object, const char* key) {
  // Static, so the reference returned for a missing member stays valid; a found member's reference
  // lives only as long as `object` holds it.
  static const nlohmann::json kMissing;
  if (!object.is_object()) return kMissing;
  auto it = object.find(key);
  return it == object.end() ? kMissing : *it;
}

uint32_t MemberNumber(const nlohmann::json& object, const char* key, uint32_t fallback, uint32_t max) {
  uint64_t n = 0;
  return ProfileNumber(Member(object, key), max, n) ? static_cast<uint32_t>(n) : fallback;
}

bool MemberFlag(const nlohmann::json& object, const char* key, bool fallback) {
  const nlohmann::json& value = Member(object, key);
  return value.is_boolean() ? value.get<bool>() : fallback;
}

uint8_t MemberFlagList(const nlohmann::json& object, const char* key, std::span<const NamedBit> names) {
  const nlohmann::json& list = Member(object, key);
  uint8_t bits = 0;
  if (!list.is_array()) return bits;
  for (const nlohmann::json& entry : list) {
    if (!entry.is_string()) continue;
    const std::string& text = entry.get_ref<const std::string&>();
    for (const NamedBit& named : names)
      if (text == named.name) bits |= named.bit;
  }
  return bits;
}

}  // namespace morva::sim
