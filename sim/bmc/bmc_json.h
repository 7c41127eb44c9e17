// Reading and writing the BMC's part of the state document. Profiles are
// written by people, so every reader takes what it finds: a number may also
// be a string such as "0x31", a field of the wrong type reads as its
// default, and a section of the wrong type is replaced by an empty one.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace morva::sim::bmcjson {

using json = nlohmann::json;

// parent[name] as an object (or array), made one when missing or of another
// type. `parent` itself must be an object.
json& Object(json& parent, const char* name);
json& Array(json& parent, const char* name);

// An integer field: a JSON number, or a string strtol reads in base 0.
// No BMC field is wider than 32 bits, so values are bounded to
// +-kIntLimit: sums and differences of them never overflow.
constexpr int64_t kIntLimit = 0xFFFFFFFF;
int64_t Int(const json& object, const char* name, int64_t fallback);
bool Bool(const json& object, const char* name, bool fallback);
std::string Text(const json& object, const char* name, const std::string& fallback = "");
// The same for a value that is not a member of an object.
int64_t IntValue(const json& value, int64_t fallback);

uint8_t Byte(const json& object, const char* name, int fallback);

// Bytes as a hexadecimal text ("0A1B..."; blanks and colons are skipped).
// A malformed text gives the bytes before the fault.
std::vector<uint8_t> FromHex(const std::string& text);
std::string ToHex(const uint8_t* bytes, size_t length);
inline std::string ToHex(const std::vector<uint8_t>& bytes) {
  return ToHex(bytes.data(), bytes.size());
}

// Addresses in their usual texts; a malformed text reads as all zeros.
void ParseIpv4(const std::string& text, uint8_t out[4]);
std::string FormatIpv4(const uint8_t in[4]);
void ParseMac(const std::string& text, uint8_t out[6]);
std::string FormatMac(const uint8_t in[6]);
// Eight groups of four hexadecimal digits.
void ParseIpv6(const std::string& text, uint8_t out[16]);
std::string FormatIpv6(const uint8_t in[16]);

// Drops the members of a record list that are not objects and gives every
// record a unique "id" between 1 and 0xFFFE (kept where it is already one).
void AssignRecordIds(json& records);

// Bytes a person may have to read back (user names): kept as text when
// they are printable ASCII, else in `name + "_hex"`.
void PutBytes(json& object, const std::string& name, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> GetBytes(const json& object, const std::string& name);

}  // namespace morva::sim::bmcjson
