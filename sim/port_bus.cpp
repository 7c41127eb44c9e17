/*
 * Routes each port access to the device mapped at exactly that port number and, while tracing is
 * on, logs it.
 */
#include "sim/port_bus.h"

namespace morva::sim {

PortDevice* PortBus::deviceAt(uint16_t port) const {
  auto it = devices_.find(port);
  return it == devices_.end() ? nullptr : it->second;
}

void PortBus::record(PortAccess::Kind kind, uint16_t port, uint32_t value) {
  if (tracing_) trace_.push_back({kind, port, value});
}

uint8_t PortBus::inb(uint16_t port) {
  PortDevice* device = deviceAt(port);
  uint8_t value = device ? device->read(port) : 0xFF;
  record(PortAccess::In, port, value);
  return value;
}

void PortBus::outb(uint16_t port, uint8_t value) {
  // Logged before the device acts, so accesses a device makes on this bus while handling the write
  // follow it in the trace. A read can be logged only once its value is known.
  record(PortAccess::Out, port, value);
  if (PortDevice* device = deviceAt(port)) device->write(port, value);
}

uint32_t PortBus::inl(uint16_t port) {
  PortDevice* device = deviceAt(port);
  uint32_t value = device ? device->read32(port) : 0xFFFFFFFF;
  record(PortAccess::In32, port, value);
  return value;
}

void PortBus::outl(uint16_t port, uint32_t value) {
  record(PortAccess::Out32, port, value);
  if (PortDevice* device = deviceAt(port)) device->write32(port, value);
}

}  // namespace morva::sim
