#include "sim/bt_device.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "sim/interfaces.h"
#include "sim/profile_values.h"

namespace morva::sim {
namespace {

// The flag names of "stuck_set" and "stuck_clear".
constexpr NamedBit kFlagNames[] = {{"H2B_ATN", BtDevice::H2B_ATN},
                                   {"B2H_ATN", BtDevice::B2H_ATN},
                                   {"SMS_ATN", BtDevice::SMS_ATN},
                                   {"H_BUSY", BtDevice::H_BUSY},
                                   {"B_BUSY", BtDevice::B_BUSY}};

// The longest answer the BT layout can carry: the length byte counts the
// answer and the sequence byte.
constexpr size_t kMaxAnswer = 254;

}  // namespace

BtDevice::BtDevice(BmcCore& bmc, const nlohmann::json& faults) : answers(faults), bmc_(bmc) {
  takePolls = MemberNumber(faults, "latency");
  responsePolls = MemberNumber(faults, "response_polls");
  zeroLength = MemberNumber(faults, "zero_length");
  constexpr uint32_t kEcho = 0x100;
  uint32_t seq = MemberNumber(faults, "sequence", kEcho, 0xFF);
  if (seq != kEcho) sequence = static_cast<int>(seq);
  stuckSet = MemberFlagList(faults, "stuck_set", kFlagNames);
  stuckClear = MemberFlagList(faults, "stuck_clear", kFlagNames);
  hBusy_ = MemberFlag(faults, "h_busy");
}

void BtDevice::attach(PortBus& bus) {
  bus.map(kControlPort, this);
  bus.map(kBufferPort, this);
}

uint8_t BtDevice::flags() const {
  uint8_t value = 0;
  if (h2bAtn_) value |= H2B_ATN;
  if (b2hAtn_) value |= B2H_ATN;
  if (smsAtn_) value |= SMS_ATN;
  if (hBusy_) value |= H_BUSY;
  if (bBusy_) value |= B_BUSY;
  return value;
}

uint8_t BtDevice::read(uint16_t port) {
  if (port == kBufferPort) return bmcBuffer_[readPointer_++];
  tick();
  return static_cast<uint8_t>((flags() | stuckSet) & ~stuckClear);
}

void BtDevice::write(uint16_t port, uint8_t value) {
  if (port == kBufferPort) {
    hostBuffer_[writePointer_++] = value;
    return;
  }
  // Each bit names its own action; B_BUSY belongs to the BMC.
  if (value & CLR_WR_PTR) writePointer_ = 0;
  if (value & CLR_RD_PTR) readPointer_ = 0;
  if (value & B2H_ATN) b2hAtn_ = false;
  if (value & SMS_ATN) smsAtn_ = false;
  if (value & H_BUSY) hBusy_ = !hBusy_;
  if (value & H2B_ATN) {
    h2bAtn_ = true;
    phase_ = Phase::Taking;
    countdown_ = takePolls;
    bBusy_ = false;
    pending_.clear();
  }
}

// The BMC's progress, one step per read of the control register.
void BtDevice::tick() {
  if (phase_ == Phase::Taking) {
    if (countdown_ > 0) {
      --countdown_;
      return;
    }
    take();
  }
  if (phase_ == Phase::Working) {
    if (countdown_ > 0) {
      --countdown_;
      return;
    }
    // The BMC does not touch its buffer while the host holds it.
    if (!hBusy_) post();
  }
}

// Takes the request out of the host-to-BMC buffer: length byte, NetFn/LUN,
// sequence, command, data. A message too short to hold a command is dropped.
void BtDevice::take() {
  h2bAtn_ = false;
  phase_ = Phase::Idle;
  uint8_t length = hostBuffer_[0];
  if (length < 3) return;
  std::vector<uint8_t> request;
  request.reserve(length - 1);
  request.push_back(hostBuffer_[1]);
  for (size_t i = 3; i <= length; ++i) request.push_back(hostBuffer_[i]);
  uint8_t seq = sequence >= 0 ? static_cast<uint8_t>(sequence) : hostBuffer_[2];

  std::vector<uint8_t> answer = answers.answer(bmc_, request);
  if (answer.size() < 2) return;  // no answer
  if (answer.size() > kMaxAnswer) answer.resize(kMaxAnswer);
  pending_.clear();
  pending_.push_back(static_cast<uint8_t>(answer.size() + 1));
  pending_.push_back(answer[0]);
  pending_.push_back(seq);
  pending_.insert(pending_.end(), answer.begin() + 1, answer.end());
  if (responses_ < zeroLength) pending_[0] = 0;
  ++responses_;
  phase_ = Phase::Working;
  countdown_ = responsePolls;
  bBusy_ = true;
}

void BtDevice::post() {
  std::copy(pending_.begin(), pending_.end(), bmcBuffer_.begin());
  pending_.clear();
  b2hAtn_ = true;
  bBusy_ = false;
  phase_ = Phase::Idle;
}

// The "bt" entry: {"present": bool, "faults": {...}}.
void AttachBtInterface(const nlohmann::json& interfaces, PortBus& bus, BmcCore& bmc, DeviceList& devices) {
  const nlohmann::json& entry = Member(interfaces, "bt");
  if (!MemberFlag(entry, "present")) return;
  auto device = std::make_unique<BtDevice>(bmc, Member(entry, "faults"));
  device->attach(bus);
  devices.push_back(std::move(device));
}

}  // namespace morva::sim
