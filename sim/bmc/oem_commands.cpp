// OEM requests of the simulated BMC: the master I2C byte read and write
// (NetFn 0x30, command 0x03) on the profile's I2C devices, and the set-MAC
// requests (NetFn 0x2E, commands 0x21 for LAN channel 1 and 0x23 for
// channel 8) that carry the address as 18 bytes of text.
#include <string>

#include "sim/bmc/bmc_core.h"
#include "sim/bmc/bmc_json.h"

namespace morva::sim {
namespace {

using nlohmann::json;
using namespace bmcjson;

constexpr size_t kRegisters = 256;

// An I2C device is a file of 256 byte registers at a bus and an 8-bit
// device address.
json* FindI2cDevice(BmcCore& bmc, uint8_t bus, uint8_t address) {
  for (json& device : Array(bmc.state, "i2c"))
    if (device.is_object() && Int(device, "bus", -1) == bus && Int(device, "address", -1) == address) return &device;
  return nullptr;
}

std::vector<uint8_t> Registers(const json& device) {
  std::vector<uint8_t> registers = FromHex(Text(device, "data"));
  registers.resize(kRegisters, 0xFF);
  return registers;
}

// Bus byte (bus * 2 + 1: the bus number above the private-bus bit), device
// address, register; a fourth byte is the value to write. A read answers
// the register's byte; a device that is not there does not acknowledge.
BmcReply MasterI2c(BmcCore& bmc, const uint8_t* d, size_t n, uint8_t) {
  if (n != 3 && n != 4) return {kCcRequestLengthInvalid, {}};
  json* device = FindI2cDevice(bmc, d[0] >> 1, d[1]);
  if (device == nullptr) return {kCcI2cNak, {}};
  std::vector<uint8_t> registers = Registers(*device);
  if (n == 3) return {kCcOk, {registers[d[2]]}};
  if (Bool(*device, "read_only", false)) return {kCcI2cNak, {}};
  registers[d[2]] = d[3];
  (*device)["data"] = ToHex(registers);
  return {};
}

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "XX:XX:XX:XX:XX:XX" and a terminating zero.
bool ParseMacText(const uint8_t* d, uint8_t mac[6]) {
  for (int i = 0; i < 6; ++i) {
    int high = HexDigit(d[3 * i]);
    int low = HexDigit(d[3 * i + 1]);
    uint8_t separator = d[3 * i + 2];
    if (high < 0 || low < 0 || separator != (i < 5 ? ':' : 0)) return false;
    mac[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

BmcReply SetMac(BmcCore& bmc, uint8_t channel, const uint8_t* d, size_t n) {
  if (n != 18) return {kCcRequestLengthInvalid, {}};
  uint8_t mac[6];
  if (!ParseMacText(d, mac)) return {kCcInvalidDataField, {}};
  json& lan = Object(bmc.state, "lan");
  auto it = lan.find(std::to_string(channel));
  if (it == lan.end()) return {kCcInvalidDataField, {}};
  if (!it->is_object()) *it = json::object();
  (*it)["mac"] = FormatMac(mac);
  return {};
}

}  // namespace

void RegisterOemCommands(BmcCore& bmc) {
  bmc.addCommand(kNetFnOem, 0x03, MasterI2c);
  bmc.addCommand(kNetFnOemGroup, 0x21,
                 [](BmcCore& b, const uint8_t* d, size_t n, uint8_t) { return SetMac(b, 1, d, n); });
  bmc.addCommand(kNetFnOemGroup, 0x23,
                 [](BmcCore& b, const uint8_t* d, size_t n, uint8_t) { return SetMac(b, 8, d, n); });
}

nlohmann::json DefaultI2cSection() {
  // A small EEPROM on bus 0 and a hardware monitor on bus 1.
  std::vector<uint8_t> eeprom(kRegisters, 0xFF);
  const char label[] = "VOLK K9SR-M48 rev 1.01";
  for (size_t i = 0; i + 1 < sizeof label; ++i) eeprom[i] = static_cast<uint8_t>(label[i]);
  std::vector<uint8_t> monitor(kRegisters, 0x00);
  monitor[0x00] = 0x2D;  // temperature
  monitor[0x3E] = 0x5C;  // vendor ID
  monitor[0x3F] = 0x01;  // revision
  return json::array({{{"bus", 0}, {"address", 0xA0}, {"data", ToHex(eeprom)}},
                      {{"bus", 1}, {"address", 0x5C}, {"data", ToHex(monitor)}}});
}

}  // namespace morva::sim
