/*
 * Turns port writes into a divisor and a gate byte, from which pitch and sounding state are
 * derived. The divisor crosses an 8-bit port in two halves, low first, and lowByteNext_ tells
 * which half is due.
 */
#include "sim/speaker_device.h"

#include "platform/pc_speaker.h"

namespace morva::sim {

void SpeakerDevice::attach(PortBus& bus) {
  bus.map(kPitChannel2Port, this);
  bus.map(kPitCommandPort, this);
  bus.map(kSpeakerGatePort, this);
}

uint8_t SpeakerDevice::read(uint16_t port) {
  return port == kSpeakerGatePort ? gate_ : 0xFF;
}

void SpeakerDevice::write(uint16_t port, uint8_t value) {
  switch (port) {
    case kPitCommandPort:
      // Whatever the command value, the next channel 2 byte counts as a low half.
      lowByteNext_ = true;
      break;
    case kPitChannel2Port:
      // Writing 0xA9 and then 0x04 gives 0x04A9, a divisor of 1193.
      if (lowByteNext_)
        divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
      else
        divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | value << 8);
      lowByteNext_ = !lowByteNext_;
      break;
    case kSpeakerGatePort:
      gate_ = value;
      break;
  }
}

unsigned SpeakerDevice::hertz() const {
  return divisor_ ? kPitFrequency / divisor_ : 0;
}

void SpeakerDevice::restore(bool on, unsigned hertz) {
  divisor_ = static_cast<uint16_t>(hertz ? kPitFrequency / hertz : 0);
  gate_ = on ? 0x03 : 0x00;
}

}  // namespace morva::sim
