// Application commands of the simulated BMC.
#include "sim/bmc/bmc_core.h"
#include "sim/profile.h"

namespace morva::sim {
namespace {

uint8_t Byte(const nlohmann::json& section, const char* name, int fallback) {
  auto it = section.find(name);
  return static_cast<uint8_t>(it != section.end() && it->is_number_integer() ? it->get<int>() : fallback);
}

// Get Device ID: the identity fields come from the profile's "device" block.
BmcReply GetDeviceId(BmcCore& bmc, const uint8_t*, size_t, uint8_t) {
  const nlohmann::json& d = bmc.state.contains("device") ? bmc.state["device"] : nlohmann::json::object();
  uint32_t manufacturer = d.value("manufacturer_id", 0x000F0B);
  uint16_t product = static_cast<uint16_t>(d.value("product_id", 0x0027));
  return {kCcOk,
          {Byte(d, "device_id", 0x20), Byte(d, "device_revision", 0x81), Byte(d, "firmware_major", 0x01),
           Byte(d, "firmware_minor", 0x40), Byte(d, "ipmi_version", 0x51), Byte(d, "additional_support", 0xBF),
           static_cast<uint8_t>(manufacturer), static_cast<uint8_t>(manufacturer >> 8),
           static_cast<uint8_t>(manufacturer >> 16), static_cast<uint8_t>(product), static_cast<uint8_t>(product >> 8)}};
}

}  // namespace

void RegisterAppCommands(BmcCore& bmc) { bmc.addCommand(kNetFnApp, 0x01, GetDeviceId); }

nlohmann::json DefaultBmcProfile() {
  return {{"device",
           {{"device_id", 0x20},
            {"device_revision", 0x81},
            {"firmware_major", 0x01},
            {"firmware_minor", 0x40},
            {"ipmi_version", 0x51},
            {"additional_support", 0xBF},
            {"manufacturer_id", 0x000F0B},
            {"product_id", 0x0027}}}};
}

}  // namespace morva::sim
