/*
 * Fills gaps in the state document with default sections, then lets each command set register its
 * handlers in two maps, keyed by NetFn with either command or LUN. A request enters through
 * handle, which records it, consults the profile's faults, runs the matching handler if none
 * applies, and puts a header before the reply. Handlers work on the core they are passed, and the
 * state is held by reference, so the document must outlive the core.
 */
#include "sim/bmc/bmc_core.h"

#include <exception>

#include "sim/bmc/bmc_json.h"
#include "sim/profile.h"

namespace morva::sim {

using bmcjson::Int;

nlohmann::json DefaultBmcProfile() {
  return {{"device", DefaultDeviceSection()},
          {"time_offset", 0},
          {"cold_resets", 0},
          {"sel", DefaultSelSection()},
          {"sdr", DefaultSdrSection()},
          {"fru", DefaultFruSection()},
          {"i2c", DefaultI2cSection()},
          {"lan", DefaultLanSection()},
          {"sol", DefaultSolSection()},
          {"users", DefaultUsersSection()},
          {"mailbox", DefaultMailboxSection()},
          {"faults", nlohmann::json::array()}};
}

BmcCore::BmcCore(Clock& clock, nlohmann::json& state) : clock(clock), state(state) {
  if (!state.is_object()) state = nlohmann::json::object();
  nlohmann::json defaults = DefaultBmcProfile();
  // Only whole missing sections are filled in; a section that is present but incomplete stays so.
  // This must precede registration, where clear passwords, the default account's included, become
  // digests.
  for (auto& [name, section] : defaults.items())
    if (!state.contains(name)) state[name] = section;
  RegisterAppCommands(*this);
  RegisterSelCommands(*this);
  RegisterSdrCommands(*this);
  RegisterFruCommands(*this);
  RegisterSensorCommands(*this);
  RegisterTransportCommands(*this);
  RegisterOemCommands(*this);
}

void BmcCore::addCommand(uint8_t netFn, uint8_t command, Handler handler) {
  handlers_[static_cast<uint16_t>(netFn << 8 | command)] = std::move(handler);
}

void BmcCore::addLunCommands(uint8_t netFn, uint8_t lun, LunHandler handler) {
  lunHandlers_[static_cast<uint16_t>(netFn << 8 | lun)] = std::move(handler);
}

uint32_t BmcCore::time() {
  return static_cast<uint32_t>(clock.now() + Int(state, "time_offset", 0));
}

void BmcCore::setTime(uint32_t seconds) {
  // Signed, so the clock can be set back: at machine time 1000, setting 400 stores -600 and time()
  // then gives 400.
  state["time_offset"] = static_cast<int64_t>(seconds) - static_cast<int64_t>(clock.now());
}

uint16_t BmcCore::newReservation() {
  // The 16-bit counter wraps from 0xFFFF to 0, which coldReset uses for "no reservation", so it
  // skips on to 1.
  if (++lastReservation_ == 0) lastReservation_ = 1;
  return lastReservation_;
}

void BmcCore::coldReset() {
  selReservation = 0;
  sdrReservation = 0;
  state["cold_resets"] = Int(state, "cold_resets", 0) + 1;
}

bool BmcCore::injectedFault(uint8_t netFn, uint8_t command, bool& noAnswer, uint8_t& completionCode) {
  auto it = state.find("faults");
  if (it == state.end() || !it->is_array()) return false;
  for (nlohmann::json& fault : *it) {
    if (!fault.is_object() || Int(fault, "netfn", -1) != netFn || Int(fault, "command", -1) != command) continue;
    // "count": how many more requests fail; absent means every one.
    if (fault.contains("count")) {
      int64_t left = Int(fault, "count", 0);
      // A spent entry is passed over, so a later entry for the same command can still match. The
      // count is written back to the state document.
      if (left <= 0) continue;
      fault["count"] = left - 1;
    }
    noAnswer = bmcjson::Bool(fault, "no_answer", false);
    completionCode = bmcjson::Byte(fault, "completion_code", kCcUnspecified);
    return true;
  }
  return false;
}

std::vector<uint8_t> BmcCore::handle(const std::vector<uint8_t>& request) {
  ++requestCount_;
  lastRequest_ = request;
  requests_.push_back(request);
  if (request.size() < 2) return {};
  uint8_t netFn = request[0] >> 2;
  uint8_t lun = request[0] & 0x03;
  uint8_t command = request[1];
  const uint8_t* data = request.data() + 2;
  size_t length = request.size() - 2;

  BmcReply reply;
  bool noAnswer = false;
  if (injectedFault(netFn, command, noAnswer, reply.completionCode)) {
    if (noAnswer) return {};
  } else {
    // A broken profile must not bring the BMC down: a handler that trips
    // over its content answers "unspecified error".
    try {
      auto lunIt = lunHandlers_.find(static_cast<uint16_t>(netFn << 8 | lun));
      auto it = handlers_.find(static_cast<uint16_t>(netFn << 8 | command));
      if (lunIt != lunHandlers_.end())
        reply = lunIt->second(*this, command, data, length);
      else if (it != handlers_.end())
        reply = it->second(*this, data, length, lun);
      else
        reply.completionCode = kCcInvalidCommand;
    } catch (const std::exception&) {
      // Discards any partial reply, but changes the handler made to the state before throwing
      // remain.
      reply = {kCcUnspecified, {}};
    }
  }

  std::vector<uint8_t> response;
  response.reserve(3 + reply.data.size());
  // Request byte 0x18 (NetFn 6, LUN 0) becomes 0x1C (NetFn 7, LUN 0).
  response.push_back(static_cast<uint8_t>(((netFn | 1) << 2) | lun));
  response.push_back(command);
  response.push_back(reply.completionCode);
  response.insert(response.end(), reply.data.begin(), reply.data.end());
  return response;
}

}  // namespace morva::sim
