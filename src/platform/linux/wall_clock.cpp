#include "platform/linux/wall_clock.h"

#include <cerrno>
#include <ctime>

#include "platform/process.h"

namespace morva::linux_backend {

void WallClock::waitMs(uint32_t milliseconds) {
  CheckTermination();
  timespec rest{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal cuts the sleep short; a termination request then ends the run.
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) CheckTermination();
}

time_t WallClock::now() {
  return std::time(nullptr);
}

}  // namespace morva::linux_backend
