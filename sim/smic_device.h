// The BMC side of the SMIC host interface: three ports (data, control/status,
// flags) at any base, 0xCA9 for the ISA SMIC or the I/O base of the PCI SMIC
// device. The host hands over a control code (and a data byte) by setting
// BUSY; the BMC carries it out, answers with a status code (and a data
// byte) and clears BUSY. Requests go to the shared BMC core.
//
// Fault knobs, from the profile entry's "faults" object (see
// docs/sim-interfaces-bt-smic.md), beside the shared answer faults:
//   "latency": N           BUSY stays set for N flag reads per control code
//   "response_polls": N    RX_DATA_READY comes N flag reads after WR_END
//   "stuck_set": [names]   these flags always read 1 ("BUSY", "SMS_ATN",
//                          "TX_DATA_READY", "RX_DATA_READY")
//   "stuck_clear": [names] these flags always read 0
//   "bad_status": {"after": code, "status": s, "times": n}
//                          the first n times (default 1) the BMC is handed
//                          control code `after` it reports status s
//                          (default 0xC7, the model's error status)
//   "hang_after": code     once handed this control code the BMC keeps
//                          BUSY set for ever
// Codes are numbers, strings such as "0x41", or control-code names
// ("GET_STATUS", "WR_START", ... "RD_END").
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "sim/answer_faults.h"
#include "sim/bmc/bmc_core.h"
#include "sim/port_bus.h"

namespace morva::sim {

class SmicDevice : public PortDevice {
 public:
  static constexpr uint16_t kIsaBase = 0xCA9;

  static constexpr uint8_t BUSY = 0x01;
  static constexpr uint8_t SMS_ATN = 0x04;
  static constexpr uint8_t TX_DATA_READY = 0x40;
  static constexpr uint8_t RX_DATA_READY = 0x80;

  static constexpr uint8_t GET_STATUS = 0x40;
  static constexpr uint8_t WR_START = 0x41;
  static constexpr uint8_t WR_NEXT = 0x42;
  static constexpr uint8_t WR_END = 0x43;
  static constexpr uint8_t RD_START = 0x44;
  static constexpr uint8_t RD_NEXT = 0x45;
  static constexpr uint8_t RD_END = 0x46;

  static constexpr uint8_t kStatusReady = 0xC0;
  static constexpr uint8_t kStatusWrStart = 0xC1;
  static constexpr uint8_t kStatusWrNext = 0xC2;
  static constexpr uint8_t kStatusWrEnd = 0xC3;
  static constexpr uint8_t kStatusRdStart = 0xC4;
  static constexpr uint8_t kStatusRdNext = 0xC5;
  static constexpr uint8_t kStatusRdEnd = 0xC6;
  // Reported for a control code out of sequence (or unknown).
  static constexpr uint8_t kStatusError = 0xC7;

  // `faults`: the entry's "faults" object (anything else: none).
  SmicDevice(BmcCore& bmc, uint16_t base, const nlohmann::json& faults);
  void attach(PortBus& bus);

  uint8_t read(uint16_t port) override;
  void write(uint16_t port, uint8_t value) override;

  uint16_t base() const { return base_; }
  // The flags as the BMC holds them (stuck flags not applied), without
  // ticking the BMC.
  uint8_t flags() const;
  uint8_t statusCode() const { return status_; }

  uint32_t busyPolls = 0;
  uint32_t responsePolls = 0;
  uint8_t stuckSet = 0;
  uint8_t stuckClear = 0;
  int badStatusAfter = -1;  // control code, -1: off
  uint8_t badStatusValue = kStatusError;
  uint32_t badStatusTimes = 0;
  int hangAfter = -1;  // control code, -1: off
  AnswerFaults answers;

 private:
  enum class Phase { Idle, Writing, Working, Ready, Reading };
  void tick();
  void carryOut();
  void deliverNext(bool first);

  BmcCore& bmc_;
  uint16_t base_;
  Phase phase_ = Phase::Idle;
  bool busy_ = false;
  bool hung_ = false;
  bool rxReady_ = false;
  uint32_t busyCountdown_ = 0;
  uint32_t responseCountdown_ = 0;
  uint8_t control_ = 0;
  uint8_t status_ = kStatusReady;
  uint8_t dataIn_ = 0;
  uint8_t dataOut_ = 0;
  std::vector<uint8_t> request_;
  std::vector<uint8_t> response_;
  size_t readIndex_ = 0;
  uint32_t badStatusGiven_ = 0;
};

}  // namespace morva::sim
