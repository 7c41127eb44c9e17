// The FRU inventory devices of the simulated BMC (Storage NetFn): area
// information and Read/Write FRU Data by FRU device ID. Each device is a
// byte image in the state; a profile may describe it by its fields instead,
// and the image is built from them when the machine starts.
#include <algorithm>
#include <string>

#include "sim/bmc/bmc_core.h"
#include "sim/bmc/bmc_json.h"

namespace morva::sim {
namespace {

using nlohmann::json;
using namespace bmcjson;

constexpr size_t kMaxSize = 0x10000;
constexpr size_t kDefaultSize = 256;
// The most bytes one Read FRU Data answer carries.
constexpr size_t kMaxRead = 32;
constexpr uint8_t kEndOfFields = 0xC1;

json& Devices(BmcCore& bmc) {
  return Object(bmc.state, "fru");
}

json* FindDevice(BmcCore& bmc, uint8_t id) {
  json& devices = Devices(bmc);
  auto it = devices.find(std::to_string(id));
  if (it == devices.end() || !it->is_object() || !Bool(*it, "present", true)) return nullptr;
  return &*it;
}

size_t DeviceSize(const json& device) {
  return static_cast<size_t>(std::clamp<int64_t>(Int(device, "size", kDefaultSize), 1, kMaxSize));
}

// The image at its device's size; bytes never written read 0xFF.
std::vector<uint8_t> Image(const json& device) {
  std::vector<uint8_t> image = FromHex(Text(device, "image"));
  image.resize(DeviceSize(device), 0xFF);
  return image;
}

uint8_t Checksum(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  uint8_t sum = 0;
  for (size_t i = from; i < to; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return static_cast<uint8_t>(-sum);
}

// An info area: version 1, its length in blocks, the leading bytes, the
// text fields (8-bit ASCII, at most 63 bytes each), the end marker, padding
// to a whole block and the checksum in its last byte.
std::vector<uint8_t> Area(const std::vector<uint8_t>& lead, const json& fields,
                          std::initializer_list<const char*> names) {
  std::vector<uint8_t> area{0x01, 0x00};
  area.insert(area.end(), lead.begin(), lead.end());
  for (const char* name : names) {
    std::string text = Text(fields, name);
    if (text.size() > 63) text.resize(63);
    area.push_back(static_cast<uint8_t>(0xC0 | text.size()));
    area.insert(area.end(), text.begin(), text.end());
  }
  area.push_back(kEndOfFields);
  while ((area.size() + 1) % 8 != 0) area.push_back(0x00);
  area.push_back(0x00);
  area[1] = static_cast<uint8_t>(area.size() / 8);
  area.back() = Checksum(area, 0, area.size() - 1);
  return area;
}

// The image of a device described by "fields": common header, an optional
// internal-use area (length in blocks, the image's length in blocks,
// zeros, checksum), then the chassis, board and product areas present.
std::vector<uint8_t> ComposeImage(const json& f, size_t size) {
  std::vector<uint8_t> image(8, 0x00);
  image[0] = 0x01;
  size_t internalBlocks = static_cast<size_t>(std::clamp<int64_t>(Int(f, "internal_use_blocks", 0), 0, 16));
  if (internalBlocks > 0) {
    image[1] = 1;
    image.resize(8 + internalBlocks * 8, 0x00);
    image[8] = static_cast<uint8_t>(internalBlocks);
  }
  auto place = [&](int headerByte, const std::vector<uint8_t>& area) {
    image[static_cast<size_t>(headerByte)] = static_cast<uint8_t>(image.size() / 8);
    image.insert(image.end(), area.begin(), area.end());
  };
  if (f.contains("chassis") && f["chassis"].is_object())
    place(2, Area({Byte(f["chassis"], "type", 0x17)}, f["chassis"], {"part", "serial"}));
  if (f.contains("board") && f["board"].is_object()) {
    uint32_t minutes = static_cast<uint32_t>(Int(f["board"], "mfg_minutes", 0));
    place(3, Area({0x19, static_cast<uint8_t>(minutes), static_cast<uint8_t>(minutes >> 8),
                   static_cast<uint8_t>(minutes >> 16)},
                  f["board"], {"manufacturer", "product", "serial", "part", "file_id"}));
  }
  if (f.contains("product") && f["product"].is_object())
    place(4, Area({0x19}, f["product"], {"manufacturer", "name", "part", "version", "serial", "asset_tag", "file_id"}));
  image[7] = Checksum(image, 0, 7);
  if (internalBlocks > 0) {
    image[9] = static_cast<uint8_t>(image.size() / 8);
    image[8 + internalBlocks * 8 - 1] = Checksum(image, 8, 8 + internalBlocks * 8 - 1);
  }
  image.resize(size, 0x00);
  return image;
}

// Devices given by fields get their image now; from then on the image is
// what Write FRU Data changes.
void BuildImages(BmcCore& bmc) {
  for (auto& [id, device] : Devices(bmc).items()) {
    if (!device.is_object() || device.contains("image")) continue;
    const json& fields = device.contains("fields") ? device["fields"] : json::object();
    device["image"] = ToHex(ComposeImage(fields, DeviceSize(device)));
    device.erase("fields");
  }
}

BmcReply GetFruAreaInfo(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  if (n != 1) return {kCcRequestLengthInvalid, {}};
  json* device = FindDevice(bmc, d[0]);
  if (device == nullptr) return {kCcNotPresent, {}};
  size_t size = DeviceSize(*device);
  if (size > 0xFFFF) size = 0xFFFF;
  return {kCcOk, {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), 0x00}};  // byte access
}

// Read FRU Data: device, offset (LS first), count. The answer is the count
// returned and the bytes.
BmcReply ReadFruData(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  if (n != 4) return {kCcRequestLengthInvalid, {}};
  json* device = FindDevice(bmc, d[0]);
  if (device == nullptr) return {kCcNotPresent, {}};
  size_t offset = static_cast<size_t>(d[1] | d[2] << 8);
  std::vector<uint8_t> image = Image(*device);
  if (offset >= image.size()) return {kCcParameterOutOfRange, {}};
  size_t count = std::min({static_cast<size_t>(d[3]), image.size() - offset, kMaxRead});
  std::vector<uint8_t> out{static_cast<uint8_t>(count)};
  out.insert(out.end(), image.begin() + static_cast<long>(offset), image.begin() + static_cast<long>(offset + count));
  return {kCcOk, out};
}

// Write FRU Data: device, offset, the bytes. The answer is the count
// written; a write-protected device answers 0x80.
BmcReply WriteFruData(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  if (n < 4) return {kCcRequestLengthInvalid, {}};
  json* device = FindDevice(bmc, d[0]);
  if (device == nullptr) return {kCcNotPresent, {}};
  if (Bool(*device, "write_protected", false)) return {kCcParameterNotSupported, {}};
  size_t offset = static_cast<size_t>(d[1] | d[2] << 8);
  std::vector<uint8_t> image = Image(*device);
  if (offset >= image.size()) return {kCcParameterOutOfRange, {}};
  size_t count = std::min(n - 3, image.size() - offset);
  std::copy(d + 3, d + 3 + count, image.begin() + static_cast<long>(offset));
  (*device)["image"] = ToHex(image);
  return {kCcOk, {static_cast<uint8_t>(count)}};
}

}  // namespace

void RegisterFruCommands(BmcCore& bmc) {
  BuildImages(bmc);
  bmc.addCommand(kNetFnStorage, 0x10, GetFruAreaInfo);
  bmc.addCommand(kNetFnStorage, 0x11, ReadFruData);
  bmc.addCommand(kNetFnStorage, 0x12, WriteFruData);
}

nlohmann::json DefaultFruSection() {
  // The mainboard (with the internal-use area that tells the image length)
  // and the power distribution board.
  json mainboard = {{"internal_use_blocks", 1},
                    {"board",
                     {{"mfg_minutes", 14200000},
                      {"manufacturer", "VOLK Systems"},
                      {"product", "K9SR-M48"},
                      {"serial", "BS0823004417"},
                      {"part", "K9SR-M48-A01"}}},
                    {"product",
                     {{"manufacturer", "VOLK Systems"},
                      {"name", "VOLK Server S210"},
                      {"part", "S210-R2"},
                      {"version", "1.01"},
                      {"serial", "SV0823001186"},
                      {"asset_tag", ""}}}};
  json pdb = {{"board",
               {{"mfg_minutes", 14150000},
                {"manufacturer", "VOLK Systems"},
                {"product", "PDB-2R"},
                {"serial", "PD0823000731"},
                {"part", "PDB-2R-B02"}}}};
  return {{"0", {{"size", 256}, {"fields", mainboard}}}, {"1", {{"size", 256}, {"fields", pdb}}}};
}

}  // namespace morva::sim
