/*
 * Models the BMC's side of a KCS interface as a state machine that moves only when the host
 * touches its ports. A write latches a byte and raises IBF; the byte is then taken as a command or
 * as data, at once or after some status reads. Request bytes gather until the last one, the BMC
 * core answers the whole message, and the host asks for each further response byte. Status reads
 * also run the delays down, so a host that stops polling stalls a delayed exchange. The profile's
 * faults set the delays, withheld bytes and forced errors.
 */
#include "sim/kcs_device.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "sim/interfaces.h"
#include "sim/profile_values.h"

namespace morva::sim {
namespace {

constexpr uint8_t kGetStatusAbort = 0x60;
constexpr uint8_t kWriteStart = 0x61;
constexpr uint8_t kWriteEnd = 0x62;
constexpr uint8_t kRead = 0x68;
constexpr uint8_t kDummyByte = 0x00;

constexpr uint8_t kIdleBits = 0x00;
constexpr uint8_t kReadBits = 0x40;
constexpr uint8_t kWriteBits = 0x80;
constexpr uint8_t kErrorBits = 0xC0;

}  // namespace

KcsFaults KcsFaults::FromJson(const nlohmann::json& faults) {
  KcsFaults f;
  f.latency = MemberNumber(faults, "latency");
  f.obfLatency = MemberNumber(faults, "obf_latency");
  f.answerPolls = MemberNumber(faults, "answer_polls");
  f.ibfStuck = MemberFlag(faults, "ibf_stuck");
  f.ibfStuckAtWrite = MemberNumber(faults, "ibf_stuck_at_write");
  f.obfNeverAtByte = MemberNumber(faults, "obf_never_at_byte", kOff);
  // Overrides any "obf_never_at_byte" and withholds response byte 0, the first one.
  if (MemberFlag(faults, "obf_never")) f.obfNeverAtByte = 0;
  f.errorAtByte = MemberNumber(faults, "error_at_byte", kOff);
  f.errorTransfers = MemberNumber(faults, "error_transfers");
  f.answers = AnswerFaults(faults);
  return f;
}

KcsDevice::KcsDevice(uint16_t dataPort, uint16_t statusPort, BmcCore& bmc, KcsFaults faults)
    : dataPort_(dataPort), statusPort_(statusPort), bmc_(bmc), faults_(std::move(faults)) {
  stuck_ = faults_.ibfStuck;
  ibf_ = stuck_;
}

void KcsDevice::attach(PortBus& bus) {
  bus.map(dataPort_, this);
  bus.map(statusPort_, this);
}

// Leaves the delays alone, unlike a status read. The phase gives the top two bits: a response byte
// waiting after a data write reads 0x40 | 0x01 = 0x41.
uint8_t KcsDevice::peekStatus() const {
  uint8_t bits = kIdleBits;
  switch (phase_) {
    case Phase::Idle:
      bits = kIdleBits;
      break;
    case Phase::WriteData:
    case Phase::WriteLast:
    case Phase::Working:
    case Phase::AbortWait:
      bits = kWriteBits;
      break;
    case Phase::ReadData:
    case Phase::AbortRead:
      bits = kReadBits;
      break;
    case Phase::Error:
      bits = kErrorBits;
      break;
  }
  return static_cast<uint8_t>(bits | (commandFlag_ ? 0x08 : 0) | (smsAtn_ ? 0x04 : 0) | (ibf_ ? 0x02 : 0) |
                              (obf_ ? 0x01 : 0));
}

uint8_t KcsDevice::read(uint16_t port) {
  if (port == statusPort_) {
    // Each status read is a poll: a slow BMC shows OBF, takes a byte and
    // starts its answer only after the host has polled for a while.
    if (obfPending_) {
      if (obfPolls_ > 0)
        --obfPolls_;
      else
        showObf();
    }
    // A delay of N lasts N status reads and the next one acts: with latency 2 the third read
    // returns with IBF clear. The order of the blocks counts too: the read that takes the last
    // request byte already counts towards the answer delay, while a byte put out here starts its
    // OBF delay at the next read.
    if (ibf_ && !stuck_) {
      if (pendingPolls_ > 0)
        --pendingPolls_;
      else
        take();
    }
    if (answerPending_) {
      if (answerPolls_ > 0)
        --answerPolls_;
      else
        beginRead();
    }
    return peekStatus();
  }
  // Reading does not fetch the next byte; that takes a READ written by the host. Until then the
  // same value is returned again.
  obf_ = false;
  return output_;
}

void KcsDevice::write(uint16_t port, uint8_t value) {
  ++hostWrites_;
  // A write while IBF is still set overwrites the byte the BMC has not taken.
  input_ = value;
  commandFlag_ = port == statusPort_ && port != dataPort_;
  ibf_ = true;
  // Writes to both ports count, and 0 turns the fault off. Nothing here releases IBF once it is
  // stuck.
  if (faults_.ibfStuckAtWrite != 0 && hostWrites_ == faults_.ibfStuckAtWrite) stuck_ = true;
  if (stuck_) return;
  pendingPolls_ = faults_.latency;
  if (pendingPolls_ == 0) take();
}

void KcsDevice::take() {
  ibf_ = false;
  if (commandFlag_)
    command(input_);
  else
    data(input_);
}

bool KcsDevice::inTransfer() const {
  return phase_ != Phase::Idle && phase_ != Phase::Error;
}

void KcsDevice::command(uint8_t code) {
  switch (code) {
    case kWriteStart:
      if (inTransfer()) statusCode_ = kAborted;
      // Drops output still waiting for its delay, or a byte of the old response would appear in
      // the new transfer.
      answerPending_ = false;
      obfPending_ = false;
      ++transfers_;
      request_.clear();
      phase_ = Phase::WriteData;
      break;
    case kWriteEnd:
      // Only marks the next data byte as the last; data() starts the answer when that byte
      // arrives.
      if (phase_ == Phase::WriteData)
        phase_ = Phase::WriteLast;
      else
        fail(kUnspecifiedError);
      break;
    case kGetStatusAbort:
      // A repeated abort must not replace the status code the host is trying to fetch.
      if (inTransfer() && phase_ != Phase::AbortWait && phase_ != Phase::AbortRead) statusCode_ = kAborted;
      answerPending_ = false;
      obfPending_ = false;
      request_.clear();
      phase_ = Phase::AbortWait;
      break;
    default:
      fail(kIllegalControlCode);
      break;
  }
}

void KcsDevice::data(uint8_t value) {
  switch (phase_) {
    case Phase::WriteData:
    case Phase::WriteLast: {
      // With error_transfers 0 each transfer fails; with 1 only the first does, so a retry gets
      // through. The size before the push is the index of the arriving byte: error_at_byte 2 fails
      // the third.
      bool errorTransfer = faults_.errorTransfers == 0 || transfers_ <= faults_.errorTransfers;
      if (errorTransfer && request_.size() == faults_.errorAtByte) {
        fail(kUnspecifiedError);
        return;
      }
      if (request_.size() >= kMaxRequest) {
        fail(kLengthError);
        return;
      }
      request_.push_back(value);
      if (phase_ == Phase::WriteLast) answer();
      break;
    }
    case Phase::ReadData:
      if (value != kRead) {
        fail(kUnspecifiedError);
        return;
      }
      // For a 3-byte response the first two READs bring bytes 1 and 2, and the third ends the
      // transfer with the dummy byte. That one has position 3, so the withheld-byte fault can hit
      // it as well.
      ++readPosition_;
      if (readPosition_ < response_.size()) {
        putOut(response_[readPosition_], true, readPosition_);
      } else {
        phase_ = Phase::Idle;
        statusCode_ = kNoError;
        putOut(kDummyByte, true, readPosition_);
      }
      break;
    case Phase::AbortWait:
      phase_ = Phase::AbortRead;
      putOut(statusCode_);
      break;
    case Phase::AbortRead:
      if (value != kRead) {
        fail(kUnspecifiedError);
        return;
      }
      phase_ = Phase::Idle;
      putOut(kDummyByte);
      break;
    case Phase::Error:
      break;  // ignored until WRITE_START or GET_STATUS/ABORT
    case Phase::Idle:
    case Phase::Working:
      fail(kUnspecifiedError);
      break;
  }
}

// A byte already shown with OBF stays readable; only delayed output is dropped.
void KcsDevice::fail(uint8_t code) {
  statusCode_ = code;
  answerPending_ = false;
  obfPending_ = false;
  request_.clear();
  phase_ = Phase::Error;
}

// The request is complete: the BMC answers it at once, after a while, or
// never.
void KcsDevice::answer() {
  response_ = faults_.answers.answer(bmc_, request_);
  phase_ = Phase::Working;
  // Without an answer the phase stays Working until the host writes again, so polling alone never
  // ends it.
  if (response_.empty()) return;
  answerPolls_ = faults_.answerPolls;
  answerPending_ = true;
  if (answerPolls_ == 0) beginRead();
}

void KcsDevice::beginRead() {
  answerPending_ = false;
  phase_ = Phase::ReadData;
  readPosition_ = 0;
  // The response has at least one byte here, because answer() returns early on an empty one.
  putOut(response_[0], true, 0);
}

// A slow BMC writes the byte only when its OBF latency has passed; a
// withheld byte is never written at all.
void KcsDevice::putOut(uint8_t value, bool inResponse, uint32_t position) {
  obfPending_ = false;
  if (inResponse && position == faults_.obfNeverAtByte) return;
  nextOutput_ = value;
  obfPolls_ = faults_.obfLatency;
  obfPending_ = true;
  if (obfPolls_ == 0) showObf();
}

// The byte moves to the output only now, so during the delay the data port still gives the
// previous one.
void KcsDevice::showObf() {
  obfPending_ = false;
  output_ = nextOutput_;
  obf_ = true;
}

// Each KCS entry of the profile that is present gets its device model:
// "kcs" at 0xCA2/0xCA3, "kcs2" at 0xCA8/0xCAC. Besides "present" and
// "faults" an entry may set "sms_atn": true (the BMC has a message for
// system software waiting).
void AttachKcsInterfaces(const nlohmann::json& interfaces, PortBus& bus, BmcCore& bmc, DeviceList& devices) {
  struct Position {
    const char* name;
    uint16_t dataPort;
    uint16_t statusPort;
  };
  static constexpr Position kPositions[] = {{"kcs", 0xCA2, 0xCA3}, {"kcs2", 0xCA8, 0xCAC}};
  for (const Position& position : kPositions) {
    const nlohmann::json& entry = Member(interfaces, position.name);
    if (!MemberFlag(entry, "present")) continue;
    auto device = std::make_unique<KcsDevice>(position.dataPort, position.statusPort, bmc,
                                              KcsFaults::FromJson(Member(entry, "faults")));
    device->setSmsAtn(MemberFlag(entry, "sms_atn"));
    device->attach(bus);
    // The bus was given the raw pointer, which the move leaves valid; the list has to keep the
    // device for as long as the bus is used.
    devices.push_back(std::move(device));
  }
}

}  // namespace morva::sim
