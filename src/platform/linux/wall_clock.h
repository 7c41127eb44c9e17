// The machine's own clock: waits sleep, the calendar time is the system's.
#pragma once

#include "platform/platform.h"

namespace morva::linux_backend {

class WallClock : public Clock {
 public:
  void waitMs(uint32_t milliseconds) override;
  time_t now() override;
};

}  // namespace morva::linux_backend
