// The timer channel 2 and port 0x61 of the simulated machine, so the
// speaker driver works on it as on hardware; the tone is kept in the state.
#pragma once

#include "sim/port_bus.h"

namespace morva::sim {

class SpeakerDevice : public PortDevice {
 public:
  void attach(PortBus& bus);
  uint8_t read(uint16_t port) override;
  void write(uint16_t port, uint8_t value) override;

  bool sounding() const { return (gate_ & 0x03) == 0x03; }
  unsigned hertz() const;
  // Restores a tone left sounding by an earlier run.
  void restore(bool on, unsigned hertz);

 private:
  uint8_t gate_ = 0;
  uint16_t divisor_ = 0;
  bool lowByteNext_ = true;
};

}  // namespace morva::sim
