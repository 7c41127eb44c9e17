/*
 * Models PCI configuration space as a list of functions, each with its own register bytes.
 * configure() rebuilds the list from the profile: AddDevice validates an entry, addFunction
 * creates the function with its identity registers, and the SetConfig helpers store the rest in
 * little-endian order. readConfigWord then serves reads from those bytes, so whatever was written
 * last into a register is what the host sees.
 */
#include "sim/sim_pci.h"

#include <nlohmann/json.hpp>

#include "sim/profile.h"
#include "sim/profile_values.h"

namespace morva::sim {

namespace {

using nlohmann::json;

// The member `key` as a number no larger than `limit`; `fallback` when it is
// absent. False when it is present but not such a number.
bool Field(const json& object, const char* key, uint64_t limit, uint64_t fallback, uint64_t& out) {
  auto it = object.find(key);
  if (it == object.end()) {
    out = fallback;
    return true;
  }
  return ProfileNumber(*it, limit, out);
}

void AddDevice(SimPciBios& bios, const json& entry) {
  if (!entry.is_object()) return;
  uint64_t bus, device, function, vendor, deviceId, classCode;
  // A malformed field here drops the whole device, while an absent one takes its fallback. The
  // limits 31 and 7 keep addFunction's masks from folding a bad number onto another device.
  if (!Field(entry, "bus", 0xFF, 0, bus) || !Field(entry, "device", 31, 0, device) ||
      !Field(entry, "function", 7, 0, function) || !Field(entry, "vendor", 0xFFFF, 0xFFFF, vendor) ||
      !Field(entry, "device_id", 0xFFFF, 0xFFFF, deviceId) || !Field(entry, "class", 0xFFFFFF, 0, classCode)) {
    return;
  }
  SimPciFunction& f = bios.addFunction(static_cast<uint8_t>(bus), static_cast<uint8_t>(device),
                                       static_cast<uint8_t>(function), static_cast<uint16_t>(vendor),
                                       static_cast<uint16_t>(deviceId), static_cast<uint32_t>(classCode));
  uint64_t value;
  // From here on a malformed value costs only its own register; the device stays.
  if (Field(entry, "revision", 0xFF, 0, value)) SetConfig8(f, 0x08, static_cast<uint8_t>(value));
  if (Field(entry, "header_type", 0xFF, 0, value)) SetConfig8(f, 0x0E, static_cast<uint8_t>(value));
  auto bars = entry.find("bars");
  if (bars != entry.end() && bars->is_array()) {
    for (size_t i = 0; i < bars->size() && i < 6; ++i) {
      if (ProfileNumber((*bars)[i], 0xFFFFFFFF, value)) {
        // BAR i sits at 0x10 + 4 * i, so the third entry goes to 0x18. A malformed entry is
        // skipped without shifting the later ones.
        SetConfig32(f, static_cast<int>(0x10 + 4 * i), static_cast<uint32_t>(value));
      }
    }
  }
  // Applied last, so these entries can override the identity, revision and BAR registers set
  // above.
  auto registers = entry.find("registers");
  if (registers != entry.end() && registers->is_array()) {
    for (const json& r : *registers) {
      if (!r.is_object()) continue;
      uint64_t offset, width;
      // "offset" has to be given, because Field would turn a missing one into 0 and overwrite the
      // vendor ID. A missing "width" means 16 bits.
      if (!r.contains("offset") || !Field(r, "offset", 0xFF, 0, offset) || !Field(r, "width", 32, 16, width) ||
          !ProfileNumber(Member(r, "value"), 0xFFFFFFFF, value)) {
        continue;
      }
      // A value too large for its width, or a width other than 8, 16 or 32, writes nothing.
      if (width == 8 && value <= 0xFF) SetConfig8(f, static_cast<int>(offset), static_cast<uint8_t>(value));
      if (width == 16 && value <= 0xFFFF) SetConfig16(f, static_cast<int>(offset), static_cast<uint16_t>(value));
      if (width == 32 && value <= 0xFFFFFFFF) SetConfig32(f, static_cast<int>(offset), static_cast<uint32_t>(value));
    }
  }
  f.unreadable = MemberFlag(entry, "unreadable");
}

}  // namespace

bool SimPciBios::present(uint8_t& lastBus) {
  if (!present_) return false;
  lastBus = lastBus_;
  return true;
}

bool SimPciBios::readConfigWord(uint8_t bus, uint8_t devfn, uint16_t reg, uint16_t& word) {
  ++reads_;
  // Reads must be word-aligned; an even reg of at most 0xFF also keeps reg + 1 within the 256
  // bytes. On failure `word` is left untouched.
  if (!present_ || reg > 0xFF || (reg & 1) != 0) return false;
  // devfn packs the device above three function bits: 0xFB is device 31, function 3.
  const SimPciFunction* f = find(bus, static_cast<uint8_t>(devfn >> 3), static_cast<uint8_t>(devfn & 7));
  if (f == nullptr) {
    word = 0xFFFF;  // nothing answers: the bus floats high
    return true;
  }
  // Unlike an empty slot, which reads successfully as 0xFFFF, an unreadable function makes the
  // call itself fail.
  if (f->unreadable) return false;
  word = static_cast<uint16_t>(f->config[reg] | f->config[reg + 1] << 8);
  return true;
}

void SimPciBios::configure(const nlohmann::json& pci) {
  functions_.clear();
  if (!pci.is_object()) {
    setPresent(false);
    return;
  }
  uint64_t lastBus;
  if (!Field(pci, "last_bus", 0xFF, 0, lastBus)) lastBus = 0;
  // With "bios" false the devices below are still loaded, but readConfigWord refuses to read them.
  setPresent(MemberFlag(pci, "bios", true), static_cast<uint8_t>(lastBus));
  auto devices = pci.find("devices");
  if (devices == pci.end() || !devices->is_array()) return;
  for (const json& entry : *devices) AddDevice(*this, entry);
}

SimPciFunction& SimPciBios::addFunction(uint8_t bus, uint8_t device, uint8_t function, uint16_t vendor,
                                        uint16_t deviceId, uint32_t classCode) {
  device &= 0x1F;
  function &= 0x07;
  SimPciFunction* f = find(bus, device, function);
  // An existing function at the same address is reused and reset, so of two duplicate profile
  // entries the later one wins entirely.
  if (f == nullptr) f = &functions_.emplace_back();
  *f = SimPciFunction{};
  f->bus = bus;
  f->device = device;
  f->function = function;
  SetConfig16(*f, 0x00, vendor);
  SetConfig16(*f, 0x02, deviceId);
  // The 24-bit class code starts at 0x09: for 0x0C0500 the low byte 0x00 goes there, and 0x0C05
  // goes to 0x0A as a word.
  SetConfig8(*f, 0x09, static_cast<uint8_t>(classCode));
  SetConfig16(*f, 0x0A, static_cast<uint16_t>(classCode >> 8));
  return *f;
}

SimPciFunction* SimPciBios::find(uint8_t bus, uint8_t device, uint8_t function) {
  for (SimPciFunction& f : functions_) {
    if (f.bus == bus && f.device == device && f.function == function) return &f;
  }
  return nullptr;
}

void SetConfig8(SimPciFunction& f, int offset, uint8_t value) {
  if (offset < 0 || offset > 0xFF) return;
  f.config[offset] = value;
}

void SetConfig16(SimPciFunction& f, int offset, uint16_t value) {
  // The value must fit whole; at offset 0xFF nothing is written, not even the low byte.
  if (offset < 0 || offset + 2 > 0x100) return;
  f.config[offset] = static_cast<uint8_t>(value);
  f.config[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void SetConfig32(SimPciFunction& f, int offset, uint32_t value) {
  if (offset < 0 || offset + 4 > 0x100) return;
  for (int i = 0; i < 4; ++i) f.config[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Hex values are strings because JSON has no hex numbers; ProfileNumber converts them. The "0"
// entries in "bars" hold places, so that 0x0000E001 lands in the fifth BAR, at 0x20.
nlohmann::json DefaultPciProfile() {
  // A small server chipset: host bridge, on-board Intel LAN with its I/O
  // window in BAR2, the LPC (ISA) bridge and the SMBus controller beside it.
  return json::parse(R"({
    "bios": true,
    "last_bus": 0,
    "devices": [
      {"bus": 0, "device": 0, "function": 0, "vendor": "0x8086", "device_id": "0x29C0", "class": "0x060000"},
      {"bus": 0, "device": 25, "function": 0, "vendor": "0x8086", "device_id": "0x10BD", "class": "0x020000",
       "revision": "0x02", "bars": ["0xFEBE0000", "0xFEBD9000", "0x0000ECE1"]},
      {"bus": 0, "device": 31, "function": 0, "vendor": "0x8086", "device_id": "0x2916", "class": "0x060100",
       "revision": "0x02", "header_type": "0x80"},
      {"bus": 0, "device": 31, "function": 3, "vendor": "0x8086", "device_id": "0x2930", "class": "0x0C0500",
       "revision": "0x02", "bars": ["0xFEBDA004", "0", "0", "0", "0x0000E001"]}
    ]
  })");
}

}  // namespace morva::sim
