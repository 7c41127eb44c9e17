/*
 * Routes two ports to a bank of 256 registers; the index is one byte, so no access needs a bounds
 * check.
 */
#include "sim/smi_gate.h"

namespace morva::sim {

void SmiGate::attach(PortBus& bus) {
  bus.map(kIndexPort, this);
  bus.map(kDataPort, this);
}

uint8_t SmiGate::read(uint16_t port) {
  return port == kIndexPort ? index_ : registers_[index_];
}

void SmiGate::write(uint16_t port, uint8_t value) {
  if (port == kIndexPort)
    index_ = value;
  else
    registers_[index_] = value;
}

}  // namespace morva::sim
