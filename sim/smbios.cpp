/*
 * Turns a JSON section of the machine profile into SMBIOS structure bytes and puts them, with a
 * 16-byte entry point, into simulated memory. BuildSmbiosTable either takes a raw byte dump or
 * appends structures one after another through StructureBuilder, handing out handles and counting
 * as it goes. ConfigureSmbios calls it first, then lets profile members override the length,
 * addresses and count that the entry point states, so the entry point can disagree with the table
 * it points to. The table must be complete before the entry point is filled in, because length and
 * checksum depend on it.
 */
#include "sim/smbios.h"

#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>

#include "sim/profile.h"
#include "sim/profile_values.h"

namespace morva::sim {

namespace {

using nlohmann::json;

constexpr size_t kMaxTable = 0xFFFF;  // the entry point holds a 16-bit length

// The member `key` as a number no larger than `limit`; false when it is
// absent or not such a number.
bool Field(const json& object, const char* key, uint64_t limit, uint64_t& out) {
  auto it = object.find(key);
  return it != object.end() && ProfileNumber(*it, limit, out);
}

// Points into the JSON value instead of copying, so the result is good only while that value lives
// unchanged. Null covers both an absent member and one that is not a string.
const std::string* Text(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

// Bytes written as a string of hexadecimal pairs ("0A 1B ff") or as an array
// of numbers. False when any part is not a byte.
bool Bytes(const json& value, std::vector<uint8_t>& out) {
  // On failure `out` may still hold the bytes read before the bad one, so callers use it only
  // after true.
  out.clear();
  if (value.is_array()) {
    for (const json& v : value) {
      uint64_t b;
      if (!ProfileNumber(v, 0xFF, b)) return false;
      out.push_back(static_cast<uint8_t>(b));
    }
    return true;
  }
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == ',') {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
    // No digits means a character that is neither separator nor hex digit; returning here also
    // keeps the loop from standing still. "A" alone gives 0x0A, but "0A1B" is a run of four and
    // fails.
    if (i - start == 0 || i - start > 2) return false;
    out.push_back(static_cast<uint8_t>(std::strtoul(text.substr(start, i - start).c_str(), nullptr, 16)));
  }
  return true;
}

// One structure: formatted area (header included) and its string set.
class StructureBuilder {
 public:
  // The header is written without a bounds check, so formattedLength must be at least 4, and at
  // most 255 to fit the length byte.
  StructureBuilder(uint8_t type, size_t formattedLength, uint16_t handle) : bytes_(formattedLength, 0) {
    bytes_[0] = type;
    bytes_[1] = static_cast<uint8_t>(formattedLength);
    bytes_[2] = static_cast<uint8_t>(handle);
    bytes_[3] = static_cast<uint8_t>(handle >> 8);
  }
  void set(size_t offset, uint8_t value) {
    // Offsets past the formatted area are dropped. Header bytes can be overwritten here too, which
    // AddStructure uses for its length override.
    if (offset < bytes_.size()) bytes_[offset] = value;
  }
  void set16(size_t offset, uint16_t value) {
    set(offset, static_cast<uint8_t>(value));
    set(offset + 1, static_cast<uint8_t>(value >> 8));
  }
  // Adds the profile's string `key` (when present) and stores its number at
  // `offset`.
  void string(size_t offset, const json& profile, const char* key) {
    // Without the string the byte stays 0, which SMBIOS reads as "no string".
    if (const std::string* text = Text(profile, key)) set(offset, addString(*text));
  }
  uint8_t addString(const std::string& text) {
    strings_.push_back(text);
    // Taking the size after the push makes the numbers start at 1.
    return static_cast<uint8_t>(strings_.size());
  }
  void appendTo(std::vector<uint8_t>& table) const {
    table.insert(table.end(), bytes_.begin(), bytes_.end());
    for (const std::string& s : strings_) {
      table.insert(table.end(), s.begin(), s.end());
      table.push_back(0);
    }
    // The set ends with two zero bytes in either case: "A" and "B" give 41 00 42 00 00, and no
    // strings give 00 00.
    if (strings_.empty()) table.push_back(0);
    table.push_back(0);
  }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<std::string> strings_;
};

// An empty string counts as present; a number or null does not.
bool HasAny(const json& profile, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (Text(profile, key) != nullptr) return true;
  }
  return false;
}

void AddBiosInformation(const json& profile, uint16_t handle, std::vector<uint8_t>& table) {
  StructureBuilder s(0, 0x18, handle);
  s.string(0x04, profile, "bios_vendor");
  s.string(0x05, profile, "bios_version");
  s.set16(0x06, 0xE800);  // starting address segment
  s.string(0x08, profile, "release_date");
  // The byte counts 64 KB blocks less one: (0x0F + 1) * 64 KB = 1 MB.
  s.set(0x09, 0x0F);  // 1 MB ROM
  s.set(0x0A, 0x80);  // characteristics: PCI, PnP, flash, shadowing, boot from CD
  s.set(0x0B, 0x98);
  s.set(0x0C, 0xCB);
  s.set(0x0D, 0x13);
  s.set(0x12, 0x03);  // ACPI, USB legacy
  s.set(0x13, 0x02);
  s.set(0x14, 1);  // BIOS release 1.2
  s.set(0x15, 2);
  s.set(0x16, 0xFF);  // no embedded controller
  s.set(0x17, 0xFF);
  s.appendTo(table);
}

void AddSystemInformation(const json& profile, uint16_t handle, std::vector<uint8_t>& table) {
  StructureBuilder s(1, 0x1B, handle);
  s.string(0x04, profile, "system_manufacturer");
  s.string(0x05, profile, "system_product");
  s.string(0x06, profile, "system_version");
  s.string(0x07, profile, "system_serial");
  // No profile member changes the UUID, so it is the same for every simulated machine. Its bytes
  // fill 0x08-0x17, just below the wake-up type.
  static constexpr uint8_t kUuid[16] = {0x4C, 0x4B, 0x56, 0x53, 0x32, 0x31, 0x30, 0x00,
                                        0x08, 0x23, 0x00, 0x42, 0x11, 0x70, 0x5A, 0x01};
  for (size_t i = 0; i < sizeof kUuid; ++i) s.set(0x08 + i, kUuid[i]);
  s.set(0x18, 0x06);  // woken by power switch
  s.appendTo(table);
}

void AddBaseboardInformation(const json& profile, uint16_t handle, std::vector<uint8_t>& table) {
  // The last byte, 0x0E, stays 0: no contained object handles follow, so the structure can end
  // there.
  StructureBuilder s(2, 0x0F, handle);
  s.string(0x04, profile, "baseboard_manufacturer");
  s.string(0x05, profile, "baseboard_product");
  s.string(0x06, profile, "baseboard_version");
  s.string(0x07, profile, "baseboard_serial");
  s.set(0x09, 0x09);  // hosting board, replaceable
  s.set(0x0D, 0x0A);  // motherboard
  s.appendTo(table);
}

// An entry of "structures": type, formatted bytes after the 4-byte header,
// strings, and optionally a length byte or handle of its own.
bool AddStructure(const json& entry, uint16_t handle, std::vector<uint8_t>& table) {
  // The table is touched only at the very end, so a rejected entry leaves nothing behind and costs
  // the caller neither a handle nor a count.
  uint64_t type;
  if (!entry.is_object() || !Field(entry, "type", 0xFF, type)) return false;
  std::vector<uint8_t> formatted;
  if (entry.contains("formatted") && !Bytes(entry["formatted"], formatted)) return false;
  // The length byte tops out at 255 and includes the 4-byte header, leaving 251 bytes for the
  // rest.
  if (formatted.size() > 0xFF - 4) return false;
  uint64_t value;
  // Changes only this copy; the caller's numbering goes on. If the second of three entries, due
  // handle 4, asks for 0x40, the third still gets 5.
  if (Field(entry, "handle", 0xFFFF, value)) handle = static_cast<uint16_t>(value);
  StructureBuilder s(static_cast<uint8_t>(type), 4 + formatted.size(), handle);
  for (size_t i = 0; i < formatted.size(); ++i) s.set(4 + i, formatted[i]);
  // Only the length byte changes, not the number of bytes appended, so a reader that trusts it
  // looks for the strings in a different place.
  if (Field(entry, "length", 0xFF, value)) s.set(1, static_cast<uint8_t>(value));
  auto strings = entry.find("strings");
  if (strings != entry.end() && strings->is_array()) {
    for (const json& text : *strings) {
      // Skipped items take no number: in ["A", 5, "B"], "B" is string 2.
      if (text.is_string()) s.addString(text.get<std::string>());
    }
  }
  s.appendTo(table);
  return true;
}

MapStatus MapFailure(const json& profile) {
  const std::string* failure = Text(profile, "map_failure");
  if (failure == nullptr) return MapStatus::Ok;
  if (*failure == "mapping") return MapStatus::MappingFailed;
  if (*failure == "descriptor_alloc") return MapStatus::DescriptorAllocFailed;
  if (*failure == "descriptor_set") return MapStatus::DescriptorSetFailed;
  // An unknown name injects no failure.
  return MapStatus::Ok;
}

}  // namespace

bool BuildSmbiosTable(const json& smbios, SmbiosImage& image) {
  image = SmbiosImage{};
  if (!smbios.is_object()) return false;
  std::vector<uint8_t>& table = image.table;
  unsigned count = 0;

  std::vector<uint8_t> raw;
  auto rawIt = smbios.find("raw_table");
  // A dump that does not parse falls back to the structures built below. One that does is not
  // walked, so count stays 0 and the entry point says 0 structures unless "structure_count" is
  // given.
  if (rawIt != smbios.end() && Bytes(*rawIt, raw)) {
    table = std::move(raw);
  } else {
    uint16_t handle = 0;
    if (HasAny(smbios, {"bios_vendor", "bios_version", "release_date"})) {
      AddBiosInformation(smbios, handle++, table);
      ++count;
    }
    if (HasAny(smbios, {"system_manufacturer", "system_product", "system_version", "system_serial"})) {
      AddSystemInformation(smbios, handle++, table);
      ++count;
    }
    if (HasAny(smbios, {"baseboard_manufacturer", "baseboard_product", "baseboard_version", "baseboard_serial"})) {
      AddBaseboardInformation(smbios, handle++, table);
      ++count;
    }
    auto structures = smbios.find("structures");
    if (structures != smbios.end() && structures->is_array()) {
      for (const json& entry : *structures) {
        if (AddStructure(entry, handle, table)) {
          ++handle;
          ++count;
        }
      }
    }
    auto end = smbios.find("end_of_table");
    // Only a literal false leaves the end-of-table structure out; a member of another type counts
    // as true.
    if (end == smbios.end() || !end->is_boolean() || end->get<bool>()) {
      StructureBuilder(127, 4, handle).appendTo(table);
      ++count;
    }
  }
  // The cut may fall inside a structure, and the count is not lowered to match.
  if (table.size() > kMaxTable) table.resize(kMaxTable);

  uint64_t value;
  image.structureCount =
      Field(smbios, "structure_count", 0xFFFF, value) ? static_cast<uint16_t>(value) : static_cast<uint16_t>(count);
  return true;
}

void ConfigureSmbios(const json& smbios, SimMemory& memory) {
  SmbiosImage image;
  if (!BuildSmbiosTable(smbios, image)) return;
  // Set before the "none" return below, so an injected mapping failure applies even to a machine
  // without an entry point.
  memory.setMapFailure(MapFailure(smbios));

  const std::string* location = Text(smbios, "location");
  bool above = location != nullptr && *location == "above";
  if (location != nullptr && *location == "none") return;

  uint64_t value;
  uint16_t length = static_cast<uint16_t>(image.table.size());
  if (Field(smbios, "table_length", 0xFFFF, value)) length = static_cast<uint16_t>(value);
  uint32_t tableAddress = above ? kDefaultTableAbove : kDefaultTableBelow;
  if (Field(smbios, "table_address", 0xFFFFFFFF, value)) tableAddress = static_cast<uint32_t>(value);
  uint32_t entryAddress = kDefaultEntryAddress;
  // The limit leaves room for all 16 bytes below 1 MB; a larger address falls back to the default.
  // Alignment is not checked, so a scan in 16-byte steps would miss an unaligned entry point.
  if (Field(smbios, "entry_address", SimMemory::kLowSize - 16, value)) entryAddress = static_cast<uint32_t>(value);

  // A length that claims more than was built covers zeros after the table.
  std::vector<uint8_t> placed = image.table;
  // A length below the built size cuts nothing here: every byte is placed and only the entry point
  // claims less.
  if (placed.size() < length) placed.resize(length, 0);
  // The sum needs 64 bits: 0xFFFFFF00 + 0x200 would wrap to 0x100 in 32 bits and pass for a low
  // address.
  if (static_cast<uint64_t>(tableAddress) + placed.size() <= SimMemory::kLowSize) {
    memory.writeLow(tableAddress, placed);
  } else if (tableAddress >= SimMemory::kLowSize) {
    memory.addHighRegion(tableAddress, std::move(placed));
  } else {
    memory.writeLow(tableAddress, placed);  // crossing 1 MB: cut there
  }

  uint8_t entry[16] = {'_', 'D', 'M', 'I', '_', 0};
  entry[6] = static_cast<uint8_t>(length);
  entry[7] = static_cast<uint8_t>(length >> 8);
  // Little-endian: 0xCFF9C000 is stored as 00 C0 F9 CF.
  for (int i = 0; i < 4; ++i) entry[8 + i] = static_cast<uint8_t>(tableAddress >> (8 * i));
  entry[12] = static_cast<uint8_t>(image.structureCount);
  entry[13] = static_cast<uint8_t>(image.structureCount >> 8);
  entry[14] = 0x24;  // SMBIOS 2.4
  uint8_t sum = 0;
  for (uint8_t b : entry) sum = static_cast<uint8_t>(sum + b);
  // Byte 5 was 0 while summing, so this makes all 16 bytes add up to 0 modulo 256: a sum of 0x3A
  // gives 0xC6. Any change to the entry has to come before it.
  entry[5] = static_cast<uint8_t>(-sum);
  memory.writeLow(entryAddress, std::vector<uint8_t>(entry, entry + sizeof entry));
}

// Yields seven structures, handles 0 to 6: three from the named strings, three listed, and the
// end-of-table one. The "formatted" bytes refer to "strings" by position, so reordering the
// strings means editing those bytes as well.
json DefaultSmbiosProfile() {
  return json::parse(R"({
    "location": "below",
    "bios_vendor": "VOLK Systems",
    "bios_version": "S210.1.02",
    "release_date": "04/15/2008",
    "system_manufacturer": "VOLK Systems",
    "system_product": "VOLK Server S210",
    "system_version": "1.0",
    "system_serial": "VS210-0042117",
    "baseboard_manufacturer": "VOLK Systems",
    "baseboard_product": "K9SR-M48",
    "baseboard_version": "1.01",
    "baseboard_serial": "BS0823004417",
    "structures": [
      {"type": 3, "formatted": "01 17 02 03 00 03 03 03 03 00 00 00 00 01 02 00 03",
       "strings": ["VOLK Systems", "S210", "CH0823001902"]},
      {"type": 4,
       "formatted": "01 03 B3 02 7A 06 01 00 FF FB EB BF 03 8C 35 05 B8 0B B8 0B 41 19 FF FF FF FF FF FF 00 00 00",
       "strings": ["CPU1", "Intel", "Intel(R) Xeon(R) CPU E5450 @ 3.00GHz"]},
      {"type": 17,
       "formatted": "00 10 FE FF 48 00 40 00 00 08 09 01 01 02 14 80 00 9B 02 03 04 00 05",
       "strings": ["DIMM_A1", "BANK0", "Hynix", "1A2B3C4D", "HYMP125F72CP8D3-Y5"]}
    ]
  })");
}

}  // namespace morva::sim
