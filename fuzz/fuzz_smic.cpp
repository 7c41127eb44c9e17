// One SMIC exchange (ports 0xCA9..0xCAB) against a port device whose every
// register read the input chooses.
#include <cstddef>
#include <cstdint>

#include "hostile_port.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return morva::fuzz::RunHostileExchange(data, size, morva::SmicImbIf, {0xCA9, 0xCAA, 0xCAB});
}
