/*
 * Models the BMC end of a SMIC transfer as a state machine that moves only when the host reads the
 * flags port. The host writes data and control code, then sets BUSY; later flag reads count down
 * the latency, run carryOut and clear BUSY. Write codes collect a request, WR_END has it answered,
 * and read codes hand the response back a byte at a time. Fault settings taken in the constructor
 * bend this path, and AttachSmicInterfaces creates the devices a profile asks for.
 */
#include "sim/smic_device.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "sim/interfaces.h"
#include "sim/profile_values.h"
#include "sim/sim_pci.h"

namespace morva::sim {
namespace {

// A control code: a number or its name; -1 when it is neither.
int ControlCode(const nlohmann::json& value) {
  static constexpr struct {
    const char* name;
    uint8_t code;
  } kCodes[] = {{"GET_STATUS", SmicDevice::GET_STATUS}, {"WR_START", SmicDevice::WR_START},
                {"WR_NEXT", SmicDevice::WR_NEXT},       {"WR_END", SmicDevice::WR_END},
                {"RD_START", SmicDevice::RD_START},     {"RD_NEXT", SmicDevice::RD_NEXT},
                {"RD_END", SmicDevice::RD_END}};
  if (value.is_string())
    for (const auto& c : kCodes)
      if (value.get_ref<const std::string&>() == c.name) return c.code;
  // Strings that match no name get here too. The result -1 can never equal a control byte, so an
  // unusable code switches its fault off.
  uint64_t n = 0;
  return ProfileNumber(value, 0xFF, n) ? static_cast<int>(n) : -1;
}

// The flag names of "stuck_set" and "stuck_clear".
constexpr NamedBit kFlagNames[] = {{"BUSY", SmicDevice::BUSY},
                                   {"SMS_ATN", SmicDevice::SMS_ATN},
                                   {"TX_DATA_READY", SmicDevice::TX_DATA_READY},
                                   {"RX_DATA_READY", SmicDevice::RX_DATA_READY}};

}  // namespace

SmicDevice::SmicDevice(BmcCore& bmc, uint16_t base, const nlohmann::json& faults)
    : answers(faults), bmc_(bmc), base_(base) {
  busyPolls = MemberNumber(faults, "latency");
  responsePolls = MemberNumber(faults, "response_polls");
  stuckSet = MemberFlagList(faults, "stuck_set", kFlagNames);
  stuckClear = MemberFlagList(faults, "stuck_clear", kFlagNames);
  if (const nlohmann::json& bad = Member(faults, "bad_status"); bad.is_object()) {
    badStatusAfter = ControlCode(Member(bad, "after"));
    badStatusValue = static_cast<uint8_t>(MemberNumber(bad, "status", kStatusError, 0xFF));
    badStatusTimes = MemberNumber(bad, "times", 1);
  }
  hangAfter = ControlCode(Member(faults, "hang_after"));
}

void SmicDevice::attach(PortBus& bus) {
  for (uint16_t i = 0; i < 3; ++i) bus.map(static_cast<uint16_t>(base_ + i), this);
}

uint8_t SmicDevice::flags() const {
  // The model can take a byte at any time, so this flag is constant. SMS_ATN is never raised here;
  // only stuckSet can show it.
  uint8_t value = TX_DATA_READY;
  if (busy_) value |= BUSY;
  if (rxReady_) value |= RX_DATA_READY;
  return value;
}

uint8_t SmicDevice::read(uint16_t port) {
  switch (port - base_) {
    case 0:
      return dataOut_;
    case 1:
      return status_;
    default:
      // Ticking first lets the read that finishes the work already show BUSY clear. With a latency
      // of 2, two reads show BUSY and the third does not.
      tick();
      // A flag named in both lists reads 0, as the clear mask is applied last.
      return static_cast<uint8_t>((flags() | stuckSet) & ~stuckClear);
  }
}

void SmicDevice::write(uint16_t port, uint8_t value) {
  switch (port - base_) {
    case 0:
      // Data and control are only latched; carryOut uses whatever they hold once the latency is
      // over, so the host must leave both alone while BUSY is set.
      dataIn_ = value;
      break;
    case 1:
      control_ = value;
      break;
    default:
      // Only BUSY is the host's to set; the other flags belong to the BMC.
      if ((value & BUSY) && !busy_) {
        busy_ = true;
        busyCountdown_ = busyPolls;
        // Nothing resets hung_, so this code is never carried out and the device stays busy.
        if (hangAfter >= 0 && control_ == hangAfter) hung_ = true;
      }
      break;
  }
}

// The BMC's progress, one step per read of the flags.
void SmicDevice::tick() {
  if (busy_ && !hung_) {
    if (busyCountdown_ > 0) {
      --busyCountdown_;
    } else {
      carryOut();
      busy_ = false;
    }
  }
  // Runs in the same tick that carried out WR_END: with responsePolls 0 that very read shows
  // RX_DATA_READY, with 2 it shows two reads later.
  if (phase_ == Phase::Working) {
    if (responseCountdown_ > 0) {
      --responseCountdown_;
    } else {
      phase_ = Phase::Ready;
      rxReady_ = true;
    }
  }
}

void SmicDevice::deliverNext(bool first) {
  // Callers make sure a byte is left. Three bytes report 0xC4, 0xC5, 0xC6; a single byte reports
  // 0xC6 at once, even for RD_START.
  dataOut_ = response_[readIndex_++];
  if (readIndex_ == response_.size())
    status_ = kStatusRdEnd;
  else
    status_ = first ? kStatusRdStart : kStatusRdNext;
  phase_ = Phase::Reading;
}

// Carries out the control code handed over with BUSY.
void SmicDevice::carryOut() {
  bool ok = true;
  switch (control_) {
    case GET_STATUS:
      status_ = kStatusReady;
      break;
    case WR_START:  // always allowed: it abandons whatever was going on
      request_.assign(1, dataIn_);
      response_.clear();
      rxReady_ = false;
      phase_ = Phase::Writing;
      status_ = kStatusWrStart;
      break;
    case WR_NEXT:
      ok = phase_ == Phase::Writing;
      if (ok) {
        request_.push_back(dataIn_);
        status_ = kStatusWrNext;
      }
      break;
    case WR_END:
      ok = phase_ == Phase::Writing;
      if (ok) {
        request_.push_back(dataIn_);
        status_ = kStatusWrEnd;
        response_ = answers.answer(bmc_, request_);
        // With an empty answer RX_DATA_READY never comes, and the host is left to time out.
        phase_ = response_.empty() ? Phase::Idle : Phase::Working;
        responseCountdown_ = responsePolls;
      }
      break;
    case RD_START:
      // Allowed while reading as well, which starts the same response over from its first byte.
      ok = (phase_ == Phase::Ready || phase_ == Phase::Reading) && !response_.empty();
      if (ok) {
        readIndex_ = 0;
        deliverNext(true);
      }
      break;
    case RD_NEXT:
      ok = phase_ == Phase::Reading && readIndex_ < response_.size();
      if (ok) deliverNext(false);
      break;
    case RD_END:
      // Other phases are kept: a response still being worked on becomes ready later.
      if (phase_ == Phase::Ready || phase_ == Phase::Reading) phase_ = Phase::Idle;
      rxReady_ = false;
      status_ = kStatusReady;
      break;
    default:
      ok = false;
      break;
  }
  // An error drops the transfer, even a pending response; the host has to begin again with
  // WR_START.
  if (!ok) {
    status_ = kStatusError;
    phase_ = Phase::Idle;
    rxReady_ = false;
  }
  // Replaces only the reported status; the code has already taken effect. Coming last, it also
  // hides a sequence error.
  if (control_ == badStatusAfter && badStatusGiven_ < badStatusTimes) {
    ++badStatusGiven_;
    status_ = badStatusValue;
  }
}

// The "smic" entry ({"present": bool, "faults": {...}}) puts a SMIC at
// 0xCA9..0xCAB; the "pci_smic" entry ({"present": bool, "bus": b,
// "device": d, "base": port, "faults": {...}}) adds the PCI device
// 0x15BC:0x2530 (functions 0 and 2, BAR0 of function 2 = base | 1) and a
// SMIC at base..base + 2.
void AttachSmicInterfaces(const nlohmann::json& interfaces, PortBus& bus, SimPciBios& pci, BmcCore& bmc,
                          DeviceList& devices) {
  if (const nlohmann::json& isa = Member(interfaces, "smic"); MemberFlag(isa, "present")) {
    auto device = std::make_unique<SmicDevice>(bmc, SmicDevice::kIsaBase, Member(isa, "faults"));
    device->attach(bus);
    devices.push_back(std::move(device));
  }

  const nlohmann::json& entry = Member(interfaces, "pci_smic");
  if (!MemberFlag(entry, "present")) return;
  uint64_t busNumber = 0, deviceNumber = 4, base = 0xD800;
  auto field = [&](const char* name, uint64_t max, uint64_t& out) {
    const nlohmann::json& value = Member(entry, name);
    // An absent member keeps the default already in `out`; only a present but unusable one fails.
    return value.is_null() || ProfileNumber(value, max, out);
  };
  // An entry that cannot be understood is left out; the base loses bit 0
  // as the I/O indicator of the BAR takes it.
  if (!field("bus", 0xFF, busNumber) || !field("device", 31, deviceNumber) || !field("base", 0xFFFD, base)) return;
  base &= 0xFFFE;
  // Bases 0 and 1 both end up here, before any PCI function is added, so none appears without its
  // device.
  if (base == 0) return;
  constexpr uint16_t kVendor = 0x15BC, kDeviceId = 0x2530;
  constexpr uint32_t kClassIpmiSmic = 0x0C0700;
  SimPciFunction& f0 = pci.addFunction(static_cast<uint8_t>(busNumber), static_cast<uint8_t>(deviceNumber), 0, kVendor,
                                       kDeviceId, kClassIpmiSmic);
  // Without this bit a PCI scan may stop at function 0 and miss function 2, which holds the BAR.
  SetConfig8(f0, 0x0E, 0x80);  // multi-function
  SimPciFunction& f2 = pci.addFunction(static_cast<uint8_t>(busNumber), static_cast<uint8_t>(deviceNumber), 2, kVendor,
                                       kDeviceId, kClassIpmiSmic);
  // Base 0xD800 is stored as 0xD801; the host masks the low bits off again.
  SetConfig32(f2, 0x10, static_cast<uint32_t>(base | 1));
  auto device = std::make_unique<SmicDevice>(bmc, static_cast<uint16_t>(base), Member(entry, "faults"));
  device->attach(bus);
  devices.push_back(std::move(device));
}

}  // namespace morva::sim
