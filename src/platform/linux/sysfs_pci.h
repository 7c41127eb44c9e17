// PCI configuration space through sysfs: the config file of each function
// under /sys/bus/pci/devices (PCI domain 0). Reading more than the first 64
// bytes of a function needs root; a read past what the file gives fails,
// as does a read of a function that does not exist.
#pragma once

#include <string>

#include "platform/platform.h"

namespace morva::linux_backend {

class SysfsPciBios : public PciBios {
 public:
  // `root` stands for /sys (tests point it at a directory of their own).
  explicit SysfsPciBios(std::string root = "/sys");
  ~SysfsPciBios() override;
  SysfsPciBios(const SysfsPciBios&) = delete;
  SysfsPciBios& operator=(const SysfsPciBios&) = delete;

  // Present when <root>/bus/pci exists; the last bus is the highest bus
  // number among the domain-0 functions listed there.
  bool present(uint8_t& lastBus) override;
  // Refuses registers above 0xFF and odd registers, like the PCI BIOS.
  bool readConfigWord(uint8_t bus, uint8_t devfn, uint16_t reg, uint16_t& word) override;

 private:
  std::string root_;
  // The config file of the function read last, kept open for the next read
  // (a device search reads 128 words of each function in a row).
  int fd_ = -1;
  int openFunction_ = -1;  // bus << 8 | devfn of fd_
};

}  // namespace morva::linux_backend
