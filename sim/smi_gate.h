// The chipset register bank behind the index/data pair 0xCD6/0xCD7. Writing
// the index port selects a register, the data port reads or writes it.
// Register 0x10 (bit 0: SMI gating) is kept in the machine's state.
#pragma once

#include <array>

#include "sim/port_bus.h"

namespace morva::sim {

class SmiGate : public PortDevice {
 public:
  static constexpr uint16_t kIndexPort = 0xCD6;
  static constexpr uint16_t kDataPort = 0xCD7;

  void attach(PortBus& bus);
  uint8_t read(uint16_t port) override;
  void write(uint16_t port, uint8_t value) override;

  uint8_t reg(uint8_t index) const { return registers_[index]; }
  void setReg(uint8_t index, uint8_t value) { registers_[index] = value; }

 private:
  std::array<uint8_t, 256> registers_{};
  uint8_t index_ = 0;
};

}  // namespace morva::sim
