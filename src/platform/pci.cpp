/*
 * Builds device search and register access on the single-word read of bios. Search_PCI_device()
 * gets its bus range from check_PCI_BIOS() and, like Get_device_base(), reads through
 * read_PCI_config(). That method refills the one shared cfg, so a returned pointer is good only
 * until the next call, and a failed read can leave cfg partly overwritten.
 */
#include "platform/pci.h"

#include <cstdio>

namespace morva {

namespace {

// The PCI BIOS takes the bus in one byte and device * 8 + function in another.
uint8_t BusByte(int bus) {
  return static_cast<uint8_t>(bus);
}
uint8_t DevFn(int device, int function) {
  return static_cast<uint8_t>(device * 8 + (function & 7));
}

}  // namespace

int Pci::check_PCI_BIOS() {
  uint8_t lastBus = 0;
  if (!bios.present(lastBus)) return -1;
  return lastBus;
}

const uint16_t* Pci::read_PCI_config(int bus, int device, int function) {
  for (uint16_t reg = 0; reg < 0x100; reg += 2) {
    uint16_t word = 0;
    if (!bios.readConfigWord(BusByte(bus), DevFn(device, function), reg, word)) return nullptr;
    cfg[reg / 2] = word;
  }
  return cfg;
}

int Pci::Search_PCI_device(uint16_t vendor, uint16_t device) {
  int lastBus = check_PCI_BIOS();
  if (lastBus < 0) {
    std::printf("\nNo PCI BIOS detected\n");
    return 0;
  }
  for (int bus = 0; bus <= lastBus; ++bus) {
    for (int dev = 0; dev < 32; ++dev) {
      for (int function = 0; function < 8; ++function) {
        const uint16_t* config = read_PCI_config(bus, dev, function);
        if (config == nullptr) continue;
        // The function number is not part of the result: bus 2, device 3 gives 2 * 256 + 3 = 515.
        if (config[0] == vendor && config[1] == device) return bus * 256 + dev;
      }
    }
  }
  return 0;
}

uint32_t Pci::Get_device_base(int bus, int device, int function) {
  const uint16_t* config = read_PCI_config(bus, device, function);
  if (config == nullptr) return 0;
  // The low word sits at the lower register: 0x1000 and then 0xFEB0 give 0xFEB01000.
  return static_cast<uint32_t>(config[0x10 / 2]) | static_cast<uint32_t>(config[0x12 / 2]) << 16;
}

uint16_t Pci::read_PCI_reg(int bus, int device, int function, int reg) {
  if (reg < 0 || reg > 0xFFFF) return 0;
  uint16_t word = 0;
  if (!bios.readConfigWord(BusByte(bus), DevFn(device, function), static_cast<uint16_t>(reg), word)) return 0;
  return word;
}

}  // namespace morva
