/*
 * Sounds a tone by loading a timer divisor before opening the speaker gate, and silences it by
 * closing the gate.
 */
#include "platform/pc_speaker.h"

namespace morva {

void PcSpeaker::toneOn(unsigned hertz) {
  if (hertz == 0) {
    toneOff();
    return;
  }
  uint32_t divisor = kPitFrequency / hertz;
  // The counter takes 16 bits: 18 Hz gives 66287, which is cut to 65535.
  if (divisor > 0xFFFF) divisor = 0xFFFF;
  if (divisor == 0) divisor = 1;
  ports_.outb(kPitCommandPort, 0xB6);  // channel 2, low then high byte, square wave
  ports_.outb(kPitChannel2Port, static_cast<uint8_t>(divisor));
  ports_.outb(kPitChannel2Port, static_cast<uint8_t>(divisor >> 8));
  ports_.outb(kSpeakerGatePort, ports_.inb(kSpeakerGatePort) | 0x03);
}

void PcSpeaker::toneOff() {
  ports_.outb(kSpeakerGatePort, ports_.inb(kSpeakerGatePort) & ~0x03);
}

}  // namespace morva
