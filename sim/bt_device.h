// The BMC side of the BT (block transfer) host interface at 0xE4/0xE5: the
// control register with its set/clear/toggle bits, the host-to-BMC and
// BMC-to-host buffers with their pointers, and the BMC taking a request
// and posting its answer, on the shared BMC core.
//
// Fault knobs, from the profile entry's "faults" object (see
// docs/sim-interfaces-bt-smic.md), beside the shared answer faults:
//   "latency": N          H2B_ATN stays set for N control reads before the
//                         BMC takes the request
//   "response_polls": N   B2H_ATN comes N control reads after that (B_BUSY
//                         is set while the BMC works on the request)
//   "zero_length": N      the first N responses carry length byte 0
//   "sequence": S         responses carry sequence byte S instead of the
//                         request's
//   "stuck_set": [names]  these flags always read 1 ("B_BUSY", "H2B_ATN",
//                         "B2H_ATN", "H_BUSY", "SMS_ATN")
//   "stuck_clear": [names] these flags always read 0
//   "h_busy": true        the host-busy flag starts set
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "sim/answer_faults.h"
#include "sim/bmc/bmc_core.h"
#include "sim/port_bus.h"

namespace morva::sim {

class BtDevice : public PortDevice {
 public:
  static constexpr uint16_t kControlPort = 0xE4;
  static constexpr uint16_t kBufferPort = 0xE5;
  static constexpr size_t kBufferSize = 256;  // the pointers wrap here

  static constexpr uint8_t CLR_WR_PTR = 0x01;
  static constexpr uint8_t CLR_RD_PTR = 0x02;
  static constexpr uint8_t H2B_ATN = 0x04;
  static constexpr uint8_t B2H_ATN = 0x08;
  static constexpr uint8_t SMS_ATN = 0x10;
  static constexpr uint8_t H_BUSY = 0x40;
  static constexpr uint8_t B_BUSY = 0x80;

  // `faults`: the entry's "faults" object (anything else: none).
  BtDevice(BmcCore& bmc, const nlohmann::json& faults);
  void attach(PortBus& bus);

  uint8_t read(uint16_t port) override;
  void write(uint16_t port, uint8_t value) override;

  // The control register as the BMC holds it (stuck flags not applied),
  // without ticking the BMC.
  uint8_t flags() const;
  void setHostBusy(bool on) { hBusy_ = on; }

  uint32_t takePolls = 0;
  uint32_t responsePolls = 0;
  uint32_t zeroLength = 0;
  int sequence = -1;  // -1: echo the request's
  uint8_t stuckSet = 0;
  uint8_t stuckClear = 0;
  AnswerFaults answers;

 private:
  enum class Phase { Idle, Taking, Working };
  void tick();
  void take();
  void post();

  BmcCore& bmc_;
  Phase phase_ = Phase::Idle;
  uint32_t countdown_ = 0;
  bool h2bAtn_ = false;
  bool b2hAtn_ = false;
  bool smsAtn_ = false;
  bool hBusy_ = false;
  bool bBusy_ = false;
  std::array<uint8_t, kBufferSize> hostBuffer_{};
  std::array<uint8_t, kBufferSize> bmcBuffer_{};
  uint8_t writePointer_ = 0;
  uint8_t readPointer_ = 0;
  std::vector<uint8_t> pending_;  // the answer in BT layout, not yet posted
  uint32_t responses_ = 0;
};

}  // namespace morva::sim
