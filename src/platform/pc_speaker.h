// The PC speaker: channel 2 of the interval timer (ports 0x42/0x43) set to
// the tone's divisor, and the gate and data bits of port 0x61.
#pragma once

#include "platform/platform.h"

namespace morva {

constexpr uint32_t kPitFrequency = 1193182;
constexpr uint16_t kPitChannel2Port = 0x42;
constexpr uint16_t kPitCommandPort = 0x43;
constexpr uint16_t kSpeakerGatePort = 0x61;

class PcSpeaker : public Speaker {
 public:
  explicit PcSpeaker(PortIo& ports) : ports_(ports) {}
  void toneOn(unsigned hertz) override;
  void toneOff() override;

 private:
  PortIo& ports_;
};

}  // namespace morva
