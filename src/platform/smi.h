// SMI gating: bit 0 of register 0x10 of the chipset bank behind the
// index/data ports 0xCD6/0xCD7. Cleared while the program runs.
#pragma once

#include "platform/platform.h"

namespace morva {

constexpr uint16_t kSmiIndexPort = 0xCD6;
constexpr uint16_t kSmiDataPort = 0xCD7;
constexpr uint8_t kSmiControlRegister = 0x10;

void disable_smi(PortIo& ports);
void enable_smi(PortIo& ports);

}  // namespace morva
