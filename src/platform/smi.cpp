/*
 * Changes bit 0 of an indexed chipset register: the index write selects it, then a
 * read-modify-write keeps the other seven bits.
 */
#include "platform/smi.h"

namespace morva {

namespace {

void WriteSmiBit(PortIo& ports, bool on) {
  ports.outb(kSmiIndexPort, kSmiControlRegister);
  uint8_t value = ports.inb(kSmiDataPort);
  value = on ? static_cast<uint8_t>(value | 0x01) : static_cast<uint8_t>(value & ~0x01);
  ports.outb(kSmiDataPort, value);
}

}  // namespace

void disable_smi(PortIo& ports) {
  WriteSmiBit(ports, false);
}
void enable_smi(PortIo& ports) {
  WriteSmiBit(ports, true);
}

}  // namespace morva
