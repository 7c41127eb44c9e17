// Values in a simulator profile, read the same way by every module that
// reads one: numbers are JSON integers or strings in C notation ("0xD800",
// "55296"), flags are JSON booleans, flag sets are lists of names. A value
// of another kind counts as missing, so a broken profile never stops the
// machine from being built.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <span>

namespace morva::sim {

// `value` as an unsigned number no larger than `max`: a non-negative JSON
// integer, or a string that strtoull reads whole with base 0. False for
// anything else (negative, fractional, boolean, signed or blank text,
// trailing characters, too large).
bool ProfileNumber(const nlohmann::json& value, uint64_t max, uint64_t& out);

// The member `key` of `object`; a null value when there is none or `object`
// is not an object.
const nlohmann::json& Member(const nlohmann::json& object, const char* key);

// The member `key` as a number no larger than `max`, or `fallback` when it
// is missing or not such a number.
uint32_t MemberNumber(const nlohmann::json& object, const char* key, uint32_t fallback = 0, uint32_t max = 0xFFFFFFFF);

// The boolean member `key`, or `fallback` when it is missing or not a
// boolean.
bool MemberFlag(const nlohmann::json& object, const char* key, bool fallback = false);

// A flag set written as a list of names ("stuck_set": ["BUSY", "SMS_ATN"]):
// the bits of the listed names found in `names`; other entries are ignored.
struct NamedBit {
  const char* name;
  uint8_t bit;
};
uint8_t MemberFlagList(const nlohmann::json& object, const char* key, std::span<const NamedBit> names);

}  // namespace morva::sim
