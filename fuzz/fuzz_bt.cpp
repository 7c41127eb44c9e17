// One BT exchange (ports 0xE4/0xE5) against a port device whose every
// register read the input chooses.
#include <cstddef>
#include <cstdint>

#include "hostile_port.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return morva::fuzz::RunHostileExchange(data, size, morva::BtImbIf, {0xE4, 0xE5});
}
