/*
 * Loads the fault knobs from JSON and applies them to replies by request index. The BMC core runs
 * each request first, so a withheld reply still leaves its effects in the BMC state.
 */
#include "sim/answer_faults.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "sim/profile_values.h"

namespace morva::sim {

AnswerFaults::AnswerFaults(const nlohmann::json& faults) {
  wrongCommand = MemberNumber(faults, "wrong_command");
  extraBytes = MemberNumber(faults, "extra_bytes");
  extraBytesAnswers = MemberNumber(faults, "extra_bytes_answers");
  noAnswer = MemberFlag(faults, "no_answer") ? kAlways : MemberNumber(faults, "no_answer");
}

std::vector<uint8_t> AnswerFaults::answer(BmcCore& bmc, const std::vector<uint8_t>& request) {
  uint32_t n = requests_;
  // Stops at the top value, since a wrap to 0 would bring the first-N faults back.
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
