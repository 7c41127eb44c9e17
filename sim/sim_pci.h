// Simulated PCI configuration space behind a PCI BIOS: functions with
// 256-byte configuration spaces; absent functions read 0xFFFF like hardware;
// registers above 0xFF (and odd registers, which a word read does not take)
// are refused; the BIOS itself can be absent.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <nlohmann/json_fwd.hpp>

#include "platform/platform.h"

namespace morva::sim {

struct SimPciFunction {
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
  std::array<uint8_t, 256> config{};
  bool unreadable = false;  // every read of it fails (carry set)
};

class SimPciBios : public PciBios {
 public:
  bool present(uint8_t& lastBus) override;
  bool readConfigWord(uint8_t bus, uint8_t devfn, uint16_t reg, uint16_t& word) override;

  // Reads the "pci" section of a profile and replaces the functions with the
  // ones it lists. A missing section means a machine without a PCI BIOS;
  // entries that cannot be understood are left out.
  void configure(const nlohmann::json& pci);
  void setPresent(bool present, uint8_t lastBus = 0) {
    present_ = present;
    lastBus_ = lastBus;
  }
  // Adds a function (device taken modulo 32, function modulo 8) with vendor
  // and device ID and the 24-bit class code at offsets 0x09-0x0B, replacing
  // one at the same address; returns it so the caller can fill BARs and
  // other registers. The reference stays valid while the BIOS lives.
  SimPciFunction& addFunction(uint8_t bus, uint8_t device, uint8_t function, uint16_t vendor, uint16_t deviceId,
                              uint32_t classCode = 0);
  SimPciFunction* find(uint8_t bus, uint8_t device, uint8_t function);
  // Configuration reads asked for so far.
  uint64_t reads() const { return reads_; }

 private:
  bool present_ = true;
  uint8_t lastBus_ = 0;
  std::deque<SimPciFunction> functions_;
  uint64_t reads_ = 0;
};

// Fills a function's configuration bytes (little-endian); writes that do not
// fit inside the 256 bytes are ignored.
void SetConfig8(SimPciFunction& f, int offset, uint8_t value);
void SetConfig16(SimPciFunction& f, int offset, uint16_t value);
void SetConfig32(SimPciFunction& f, int offset, uint32_t value);

}  // namespace morva::sim
