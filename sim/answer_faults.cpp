#include "sim/answer_faults.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace morva::sim {

uint32_t FaultKnob(const nlohmann::json& faults, const char* name, uint32_t fallback) {
  if (!faults.is_object()) return fallback;
  auto it = faults.find(name);
  if (it == faults.end() || !it->is_number_integer()) return fallback;
  if (it->is_number_unsigned()) {
    uint64_t value = it->get<uint64_t>();
    return value <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(value) : fallback;
  }
  int64_t value = it->get<int64_t>();
  return value >= 0 && value <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(value) : fallback;
}

AnswerFaults::AnswerFaults(const nlohmann::json& faults) {
  wrongCommand = FaultKnob(faults, "wrong_command");
  extraBytes = FaultKnob(faults, "extra_bytes");
  extraBytesAnswers = FaultKnob(faults, "extra_bytes_answers");
  noAnswer = FaultKnob(faults, "no_answer");
  if (faults.is_object()) {
    auto it = faults.find("no_answer");
    if (it != faults.end() && it->is_boolean()) noAnswer = it->get<bool>() ? kAlways : 0;
  }
}

std::vector<uint8_t> AnswerFaults::answer(BmcCore& bmc, const std::vector<uint8_t>& request) {
  uint32_t n = requests_;
  if (requests_ != kAlways) ++requests_;
  std::vector<uint8_t> response = bmc.handle(request);
  if (response.empty()) return response;
  if (noAnswer == kAlways || n < noAnswer) return {};
  if (n < wrongCommand && response.size() > 1) response[1] = static_cast<uint8_t>(response[1] + 1);
  if (extraBytes > 0 && (extraBytesAnswers == 0 || n < extraBytesAnswers))
    response.resize(response.size() + std::min(extraBytes, kMaxExtraBytes), kPadByte);
  return response;
}

}  // namespace morva::sim
