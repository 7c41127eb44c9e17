// The simulated BMC behind every host interface: it takes one IPMI request
// (NetFn/LUN, command, data) and produces the response (NetFn + 1 with the
// same LUN, command, completion code, data), dispatching by network function
// and command. Anything it does not know answers 0xC1 (invalid command).
// The interface device models (KCS, BT, SMIC) only move bytes; they all
// share this core.
//
// The BMC's contents (SEL, SDRs, FRU devices, I2C devices, LAN, SOL and
// user settings, its clock) live in the "bmc" section of the machine's state
// document, so they are saved with the machine and later runs see them.
// Reservations are the only volatile state; a cold reset cancels them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/platform.h"

namespace morva::sim {

constexpr uint8_t kCcOk = 0x00;
constexpr uint8_t kCcParameterNotSupported = 0x80;  // also: write-protected, wrong password
constexpr uint8_t kCcReadOnlyParameter = 0x82;
constexpr uint8_t kCcI2cNak = 0x83;
constexpr uint8_t kCcNodeBusy = 0xC0;
constexpr uint8_t kCcInvalidCommand = 0xC1;
constexpr uint8_t kCcInvalidReservation = 0xC5;
constexpr uint8_t kCcRequestLengthInvalid = 0xC7;
constexpr uint8_t kCcParameterOutOfRange = 0xC9;
constexpr uint8_t kCcCannotReturnCount = 0xCA;
constexpr uint8_t kCcNotPresent = 0xCB;
constexpr uint8_t kCcInvalidDataField = 0xCC;
constexpr uint8_t kCcUnspecified = 0xFF;

// Network functions (requests; the response is NetFn + 1).
constexpr uint8_t kNetFnChassis = 0x00;
constexpr uint8_t kNetFnSensor = 0x04;
constexpr uint8_t kNetFnApp = 0x06;
constexpr uint8_t kNetFnStorage = 0x0A;
constexpr uint8_t kNetFnTransport = 0x0C;
constexpr uint8_t kNetFnOemGroup = 0x2E;
constexpr uint8_t kNetFnOem = 0x30;

struct BmcReply {
  uint8_t completionCode = kCcOk;
  std::vector<uint8_t> data;
};

class BmcCore {
 public:
  // `state` is the "bmc" section of the machine's state document; sections
  // it leaves out take their defaults.
  BmcCore(Clock& clock, nlohmann::json& state);

  // Answers one request; an empty result means the BMC does not answer.
  std::vector<uint8_t> handle(const std::vector<uint8_t>& request);

  using Handler = std::function<BmcReply(BmcCore& bmc, const uint8_t* data, size_t length, uint8_t lun)>;
  void addCommand(uint8_t netFn, uint8_t command, Handler handler);
  // Takes every command of one NetFn at one LUN (the mailbox, NetFn 0 LUN
  // 2, where byte 1 is a channel); tried before the per-command handlers.
  using LunHandler = std::function<BmcReply(BmcCore& bmc, uint8_t command, const uint8_t* data, size_t length)>;
  void addLunCommands(uint8_t netFn, uint8_t lun, LunHandler handler);

  // The BMC's clock: the machine's clock plus the offset that Set SEL Time
  // stored ("time_offset", seconds).
  uint32_t time();
  void setTime(uint32_t seconds);

  // A fresh reservation ID (never 0); it replaces the one held before.
  uint16_t newReservation();
  uint16_t selReservation = 0;
  uint16_t sdrReservation = 0;

  // Cancels the reservations and counts the reset in "cold_resets"; every
  // setting stays.
  void coldReset();

  Clock& clock;
  nlohmann::json& state;

  uint64_t requestCount() const { return requestCount_; }
  const std::vector<uint8_t>& lastRequest() const { return lastRequest_; }
  // Every request since the last clear, for tests that check what was sent.
  const std::vector<std::vector<uint8_t>>& requests() const { return requests_; }
  void clearRequests() { requests_.clear(); }

 private:
  // A matching entry of "faults": true with the reply (or no answer) to give.
  bool injectedFault(uint8_t netFn, uint8_t command, bool& noAnswer, uint8_t& completionCode);

  std::map<uint16_t, Handler> handlers_;
  std::map<uint16_t, LunHandler> lunHandlers_;
  uint16_t lastReservation_ = 0;
  uint64_t requestCount_ = 0;
  std::vector<uint8_t> lastRequest_;
  std::vector<std::vector<uint8_t>> requests_;
};

// Command sets, each registering its handlers with the core and tidying its
// section of the state (record IDs, FRU images built from fields).
void RegisterAppCommands(BmcCore& bmc);
void RegisterSelCommands(BmcCore& bmc);
void RegisterSdrCommands(BmcCore& bmc);
void RegisterFruCommands(BmcCore& bmc);
void RegisterSensorCommands(BmcCore& bmc);
void RegisterTransportCommands(BmcCore& bmc);
void RegisterOemCommands(BmcCore& bmc);

// Default sections of the "bmc" profile, each from its command set.
nlohmann::json DefaultDeviceSection();   // "device"
nlohmann::json DefaultUsersSection();    // "users"
nlohmann::json DefaultMailboxSection();  // "mailbox"
nlohmann::json DefaultSelSection();      // "sel"
nlohmann::json DefaultSdrSection();      // "sdr"
nlohmann::json DefaultFruSection();      // "fru"
nlohmann::json DefaultLanSection();      // "lan"
nlohmann::json DefaultSolSection();      // "sol"
nlohmann::json DefaultI2cSection();      // "i2c"

// The sensor data record of a sensor number (full or compact), or null.
const nlohmann::json* FindSensorRecord(BmcCore& bmc, uint8_t number);

}  // namespace morva::sim
