// The simulated BMC behind every host interface: it takes one IPMI request
// (NetFn/LUN, command, data) and produces the response (NetFn + 1 with the
// same LUN, command, completion code, data), dispatching by network function
// and command. Anything it does not know answers 0xC1 (invalid command).
// The interface device models (KCS, BT, SMIC) only move bytes; they all
// share this core.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"

namespace morva::sim {

constexpr uint8_t kCcOk = 0x00;
constexpr uint8_t kCcNodeBusy = 0xC0;
constexpr uint8_t kCcInvalidCommand = 0xC1;
constexpr uint8_t kCcInvalidReservation = 0xC5;
constexpr uint8_t kCcRequestLengthInvalid = 0xC7;
constexpr uint8_t kCcParameterOutOfRange = 0xC9;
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
  // `state` is the "bmc" section of the machine's state document; command
  // handlers read their content from it and keep their changes in it, so
  // they are saved with the machine.
  BmcCore(Clock& clock, nlohmann::json& state);

  // Answers one request; an empty result means the BMC does not answer.
  std::vector<uint8_t> handle(const std::vector<uint8_t>& request);

  using Handler = std::function<BmcReply(BmcCore& bmc, const uint8_t* data, size_t length, uint8_t lun)>;
  void addCommand(uint8_t netFn, uint8_t command, Handler handler);

  Clock& clock;
  nlohmann::json& state;

  uint64_t requestCount() const { return requestCount_; }
  const std::vector<uint8_t>& lastRequest() const { return lastRequest_; }
  // Every request since the last clear, for tests that check what was sent.
  const std::vector<std::vector<uint8_t>>& requests() const { return requests_; }
  void clearRequests() { requests_.clear(); }

 private:
  std::map<uint16_t, Handler> handlers_;
  uint64_t requestCount_ = 0;
  std::vector<uint8_t> lastRequest_;
  std::vector<std::vector<uint8_t>> requests_;
};

// Command sets, each registering its handlers with the core.
void RegisterAppCommands(BmcCore& bmc);

}  // namespace morva::sim
