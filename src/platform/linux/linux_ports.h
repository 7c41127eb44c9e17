// Real I/O port access with the in/out instructions, after the kernel has
// granted the process access to all ports (iopl). Without that right (not
// root, or not an x86 machine) it says so once on stderr, and every port
// then reads 0xFF and writes are dropped, as on a machine with nothing at
// those addresses.
#pragma once

#include "platform/platform.h"

namespace morva::linux_backend {

class LinuxPorts : public PortIo {
 public:
  LinuxPorts();
  uint8_t inb(uint16_t port) override;
  void outb(uint16_t port, uint8_t value) override;
  uint32_t inl(uint16_t port) override;
  void outl(uint16_t port, uint32_t value) override;

  bool granted() const { return granted_; }

 private:
  bool granted_ = false;
};

}  // namespace morva::linux_backend
