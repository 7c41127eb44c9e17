// PCI configuration access through the PCI BIOS: find a device by vendor and
// device ID, read a function's configuration space and its first base
// address, read one configuration word.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace morva {

class Pci {
 public:
  explicit Pci(PciBios& bios) : bios(bios) {}

  // The number of the last PCI bus, or -1 without a PCI BIOS.
  int check_PCI_BIOS();
  // Reads registers 0, 2, ... 0xFE of bus/device/function into `cfg`;
  // returns cfg, or null as soon as one read fails.
  const uint16_t* read_PCI_config(int bus, int device, int function);
  // bus * 256 + device of the first function with the vendor and device ID;
  // 0 when none matches. Prints "\nNo PCI BIOS detected\n" without a BIOS.
  int Search_PCI_device(uint16_t vendor, uint16_t device);
  // The 32-bit value at offset 0x10 (BAR0); 0 when it cannot be read.
  uint32_t Get_device_base(int bus, int device, int function);
  // One configuration word; 0 when the read fails.
  uint16_t read_PCI_reg(int bus, int device, int function, int reg);

  PciBios& bios;
  // Configuration space of the function last read: the word at register r is
  // cfg[r / 2].
  uint16_t cfg[128] = {};
};

}  // namespace morva
