// The BMC side of a KCS interface: a data port and a command/status port in
// front of the BMC core. It behaves like KCS hardware:
//
// - Status register: bits 7..6 the interface state (0x00 IDLE, 0x40 READ,
//   0x80 WRITE, 0xC0 ERROR), bit 3 C/D (the last host write went to the
//   command port), bit 2 SMS_ATN, bit 1 IBF, bit 0 OBF.
// - A host write to either port sets IBF until the BMC takes the byte; the
//   BMC putting a byte into the data port sets OBF until the host reads it.
// - Write phase: WRITE_START (0x61) enters WRITE; data bytes follow; after
//   WRITE_END (0x62) the next data byte is the last one, and the BMC then
//   answers: it enters READ and puts the first response byte out.
// - Read phase: each READ (0x68) written to the data port brings the next
//   byte; READ after the last byte enters IDLE and puts out a dummy byte
//   (0x00).
// - GET_STATUS/ABORT (0x60) abandons any transfer and enters WRITE; the
//   host then writes a data byte (0x00), the BMC enters READ and puts out
//   its status code; READ then enters IDLE with the dummy byte.
// - WRITE_START in the middle of a transfer abandons it (status code 0x01,
//   aborted) and begins the new request; from ERROR it is the way back.
// - Out of sequence (data while IDLE, READ or WRITE expected, WRITE_END
//   outside a write phase, another byte than READ in the read phase): ERROR
//   with status code 0xFF; an unknown control code: ERROR with 0x02; a
//   request longer than 256 bytes: ERROR with 0x06.
//
// Fault knobs, the profile entry's "faults" object (besides the answer
// faults of sim/answer_faults.h):
//   "latency": N             after each host write IBF stays set for N reads
//                            of the status register before the BMC takes it
//   "obf_latency": N         each byte the BMC puts out shows OBF only after
//                            N further reads of the status register
//   "answer_polls": N        the BMC works on a request for N reads of the
//                            status register (showing WRITE) before its
//                            answer begins
//   "ibf_stuck": true        IBF always reads set; the BMC takes nothing
//   "ibf_stuck_at_write": N  the Nth host write (1-based, either port,
//                            counted from power-on) is never taken: IBF
//                            stays set from then on
//   "obf_never_at_byte": N   in every read phase, byte N of the response
//                            (0-based; N = the response length is the
//                            closing dummy byte) never sets OBF
//   "obf_never": true        shorthand for "obf_never_at_byte": 0
//   "error_at_byte": N       the BMC enters ERROR when it takes request byte
//                            N (0-based) of a transfer
//   "error_transfers": K     only the first K transfers (WRITE_STARTs) hit
//                            that error (missing or 0: every transfer)
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "sim/answer_faults.h"
#include "sim/bmc/bmc_core.h"
#include "sim/port_bus.h"

namespace morva::sim {

struct KcsFaults {
  static constexpr uint32_t kOff = 0xFFFFFFFF;

  uint32_t latency = 0;
  uint32_t obfLatency = 0;
  uint32_t answerPolls = 0;
  bool ibfStuck = false;
  uint32_t ibfStuckAtWrite = 0;  // 0: off
  uint32_t obfNeverAtByte = kOff;
  uint32_t errorAtByte = kOff;
  uint32_t errorTransfers = 0;  // 0: every transfer
  AnswerFaults answers;

  // Reads the knobs of a "faults" object (anything else: no faults).
  static KcsFaults FromJson(const nlohmann::json& faults);
};

class KcsDevice : public PortDevice {
 public:
  // Status codes the BMC reports after GET_STATUS/ABORT.
  static constexpr uint8_t kNoError = 0x00;
  static constexpr uint8_t kAborted = 0x01;
  static constexpr uint8_t kIllegalControlCode = 0x02;
  static constexpr uint8_t kLengthError = 0x06;
  static constexpr uint8_t kUnspecifiedError = 0xFF;
  static constexpr size_t kMaxRequest = 256;

  KcsDevice(uint16_t dataPort, uint16_t statusPort, BmcCore& bmc, KcsFaults faults = {});

  // Claims the two ports on the bus.
  void attach(PortBus& bus);

  uint8_t read(uint16_t port) override;
  void write(uint16_t port, uint8_t value) override;

  // The status register as the host would read it, without counting as a
  // poll; the status code; how many transfers have begun.
  uint8_t peekStatus() const;
  uint8_t statusCode() const { return statusCode_; }
  uint32_t transfers() const { return transfers_; }
  void setSmsAtn(bool on) { smsAtn_ = on; }

  uint16_t dataPort() const { return dataPort_; }
  uint16_t statusPort() const { return statusPort_; }

 private:
  enum class Phase {
    Idle,
    WriteData,  // after WRITE_START: data bytes or WRITE_END
    WriteLast,  // after WRITE_END: the last byte
    Working,    // the request is in, no answer has come (WRITE)
    ReadData,   // the response goes out byte by byte (READ)
    AbortWait,  // after GET_STATUS/ABORT: the host's data byte (WRITE)
    AbortRead,  // the status code is out (READ)
    Error,
  };

  void take();
  void command(uint8_t code);
  void data(uint8_t value);
  void fail(uint8_t code);
  void answer();
  void beginRead();
  void showObf();
  // Puts a byte into the data port; `position` is its place in the read
  // phase of a response (for the OBF fault).
  void putOut(uint8_t value, bool inResponse = false, uint32_t position = 0);
  bool inTransfer() const;

  uint16_t dataPort_;
  uint16_t statusPort_;
  BmcCore& bmc_;
  KcsFaults faults_;

  Phase phase_ = Phase::Idle;
  uint8_t input_ = 0;
  uint8_t output_ = 0;
  uint8_t nextOutput_ = 0;  // written to the data port when OBF comes
  bool ibf_ = false;
  bool obf_ = false;
  bool commandFlag_ = false;  // C/D
  bool smsAtn_ = false;
  bool stuck_ = false;
  uint32_t pendingPolls_ = 0;
  bool obfPending_ = false;  // a byte is out, OBF not yet shown
  uint32_t obfPolls_ = 0;
  bool answerPending_ = false;  // Working with an answer on the way
  uint32_t answerPolls_ = 0;
  uint64_t hostWrites_ = 0;
  uint32_t transfers_ = 0;
  uint8_t statusCode_ = kNoError;
  std::vector<uint8_t> request_;
  std::vector<uint8_t> response_;
  uint32_t readPosition_ = 0;
};

}  // namespace morva::sim
