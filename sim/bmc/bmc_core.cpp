#include "sim/bmc/bmc_core.h"

namespace morva::sim {

BmcCore::BmcCore(Clock& clock, nlohmann::json& state) : clock(clock), state(state) {
  if (!state.is_object()) state = nlohmann::json::object();
  RegisterAppCommands(*this);
}

void BmcCore::addCommand(uint8_t netFn, uint8_t command, Handler handler) {
  handlers_[static_cast<uint16_t>(netFn << 8 | command)] = std::move(handler);
}

std::vector<uint8_t> BmcCore::handle(const std::vector<uint8_t>& request) {
  ++requestCount_;
  lastRequest_ = request;
  requests_.push_back(request);
  if (request.size() < 2) return {};
  uint8_t netFn = request[0] >> 2;
  uint8_t lun = request[0] & 0x03;
  uint8_t command = request[1];

  BmcReply reply;
  auto it = handlers_.find(static_cast<uint16_t>(netFn << 8 | command));
  if (it == handlers_.end())
    reply.completionCode = kCcInvalidCommand;
  else
    reply = it->second(*this, request.data() + 2, request.size() - 2, lun);

  std::vector<uint8_t> response;
  response.reserve(3 + reply.data.size());
  response.push_back(static_cast<uint8_t>(((netFn | 1) << 2) | lun));
  response.push_back(command);
  response.push_back(reply.completionCode);
  response.insert(response.end(), reply.data.begin(), reply.data.end());
  return response;
}

}  // namespace morva::sim
