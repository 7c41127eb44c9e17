/*
 * Checks for termination at each wait, then advances the virtual time and counts the wait.
 */
#include "sim/virtual_clock.h"

#include "platform/process.h"

namespace morva::sim {

void VirtualClock::waitMs(uint32_t milliseconds) {
  CheckTermination();
  elapsedMs_ += milliseconds;
  ++waits_;
}

}  // namespace morva::sim
