// One KCS exchange (ports 0xCA2/0xCA3) against a port device whose every
// register read the input chooses.
#include <cstddef>
#include <cstdint>

#include "hostile_port.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return morva::fuzz::RunHostileExchange(data, size, morva::KcsImbIf, {0xCA2, 0xCA3});
}
