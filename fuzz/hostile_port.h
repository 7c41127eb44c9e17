// One exchange of a register-level transport against a hostile port device:
// every register read, status or data alike, returns the value the input
// chooses next. The request length (0 and 1 included) and the response
// capacity come from the input too. Afterwards the exchange must have kept
// its contract: nothing stored past the capacity, a success only for a
// matching response no longer than the capacity, the caller's length
// untouched on failure, and an end within bounded (virtual) time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "platform/pci.h"
#include "sim/port_bus.h"
#include "sim/sim_pci.h"
#include "sim/virtual_clock.h"
#include "transport/transport.h"

namespace morva::fuzz {

class HostilePort : public sim::PortDevice {
 public:
  explicit HostilePort(FuzzInput& input) : input_(input) {
    // Runs of one value let a short input keep a flag set for thousands of
    // polls; once the input is used up every read gives the last value.
    runs_ = input_.flag();
  }

  uint8_t read(uint16_t) override {
    if (repeat_ > 0) {
      --repeat_;
      return value_;
    }
    if (input_.empty()) return value_;
    value_ = input_.byte();
    if (runs_) repeat_ = static_cast<uint32_t>(input_.byte()) * 32;
    return value_;
  }
  void write(uint16_t, uint8_t) override {}

 private:
  FuzzInput& input_;
  bool runs_ = false;
  uint8_t value_ = 0xFF;
  uint32_t repeat_ = 0;
};

// The longest an exchange of three attempts may take on the virtual clock:
// far more than the waits of any transport add up to, far less than never.
constexpr uint64_t kExchangeTimeLimitMs = 600000;

inline bool KnownStatus(uint32_t status) {
  return status == 0 || status == kStatusWriteTimeout || status == kStatusReadTimeout ||
         status == kStatusRetriesExhausted || status == kStatusOverflow;
}

inline int RunHostileExchange(const uint8_t* data, size_t size, const ImbInterface& imb,
                              std::initializer_list<uint16_t> ports) {
  FuzzInput in(data, size);

  static constexpr uint32_t kLengths[] = {0, 1, 2, 3, 4, 8};
  uint32_t requestLength = in.flag() ? in.pick(kLengths) : in.range(0, 300);
  static constexpr uint32_t kCapacities[] = {0, 1, 2, 3, 4, 5, 17, 64, 66, 128};
  uint32_t capacity = in.flag() ? in.pick(kCapacities) : in.range(0, 300);

  // The request in a block of exactly its length, so that any read past it
  // is a heap overflow.
  std::unique_ptr<uint8_t[]> request(new uint8_t[requestLength]);
  for (uint32_t i = 0; i < requestLength; ++i) request[i] = in.byte();

  sim::PortBus bus;
  HostilePort device(in);
  for (uint16_t port : ports) bus.map(port, &device);
  sim::VirtualClock clock;
  sim::SimPciBios bios;
  Pci pci(bios);
  Transport t(bus, clock, pci);
  t.ImbIf = &imb;

  GuardedBuffer response(capacity, 0x5A);
  uint32_t length = capacity;
  uint32_t status = imb.SendBmcRequest(t, request.get(), requestLength, response.data(), length, nullptr, 0);

  Check(response.guardsIntact(), "stored past the response capacity");
  Check(KnownStatus(status), "unknown status");
  Check(clock.elapsedMs() <= kExchangeTimeLimitMs, "exchange took too long");
  if (status == 0) {
    Check(length <= capacity, "success reports more than the capacity");
    Check(length >= 3 && requestLength >= 2, "success without a complete response");
    const uint8_t* r = response.data();
    Check((r[0] >> 2) == ((request[0] >> 2) | 1) && r[1] == request[1], "success for a foreign response");
  } else {
    Check(length == capacity, "failure changed the caller's length");
  }
  return 0;
}

}  // namespace morva::fuzz
