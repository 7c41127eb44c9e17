// The simulated machine's I/O space: device models claim ports; a port no
// device claims reads 0xFF (0xFFFFFFFF for 32 bits) and ignores writes, as
// on an ISA bus with nothing behind the address. Every access can be
// recorded so tests can check the register traffic of an exchange.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace morva::sim {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t read(uint16_t port) = 0;
  virtual void write(uint16_t port, uint8_t value) = 0;
  virtual uint32_t read32(uint16_t) { return 0xFFFFFFFF; }
  virtual void write32(uint16_t, uint32_t) {}
};

struct PortAccess {
  enum Kind : uint8_t { In, Out, In32, Out32 } kind;
  uint16_t port;
  uint32_t value;
  bool operator==(const PortAccess&) const = default;
};

class PortBus : public PortIo {
 public:
  uint8_t inb(uint16_t port) override;
  void outb(uint16_t port, uint8_t value) override;
  uint32_t inl(uint16_t port) override;
  void outl(uint16_t port, uint32_t value) override;

  void map(uint16_t port, PortDevice* device) { devices_[port] = device; }
  void unmap(uint16_t port) { devices_.erase(port); }
  PortDevice* deviceAt(uint16_t port) const;

  void startTrace() {
    trace_.clear();
    tracing_ = true;
  }
  void stopTrace() { tracing_ = false; }
  const std::vector<PortAccess>& trace() const { return trace_; }

 private:
  void record(PortAccess::Kind kind, uint16_t port, uint32_t value);
  std::unordered_map<uint16_t, PortDevice*> devices_;
  std::vector<PortAccess> trace_;
  bool tracing_ = false;
};

}  // namespace morva::sim
