// A clock whose waits take no time: each wait only advances the virtual
// time, so a 5 s time-out costs microseconds in a test.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace morva::sim {

class VirtualClock : public Clock {
 public:
  explicit VirtualClock(time_t start = 1700000000) : startSeconds_(start) {}
  void waitMs(uint32_t milliseconds) override;
  time_t now() override { return startSeconds_ + static_cast<time_t>(elapsedMs_ / 1000); }

  uint64_t elapsedMs() const { return elapsedMs_; }
  uint64_t waits() const { return waits_; }
  void advanceMs(uint64_t milliseconds) { elapsedMs_ += milliseconds; }
  void setNow(time_t seconds) {
    startSeconds_ = seconds;
    elapsedMs_ = 0;
  }

 private:
  time_t startSeconds_;
  uint64_t elapsedMs_ = 0;
  uint64_t waits_ = 0;
};

}  // namespace morva::sim
