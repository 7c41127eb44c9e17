// Faults of the BMC's answers, shared by every interface device model: the
// model hands each complete request to `answer`, which asks the BMC core and
// then spoils the reply as the profile's "faults" object says. The knobs:
//
//   "wrong_command": N        the first N answers carry another command code
//                             (the request's command + 1)
//   "extra_bytes": M          answers carry M bytes (0xA5) more than the BMC
//                             gave (at most 4096)
//   "extra_bytes_answers": K  only the first K answers are lengthened
//                             (missing or 0: every answer)
//   "no_answer": N | true     the first N requests get no answer at all;
//                             true: the BMC never answers
//
// Answers are counted from the model's creation, so "the first N" spans the
// retries of one exchange and later exchanges alike. Values that are not
// profile numbers (sim/profile_values.h) are ignored: the knob stays off.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "sim/bmc/bmc_core.h"

namespace morva::sim {

class AnswerFaults {
 public:
  static constexpr uint32_t kAlways = 0xFFFFFFFF;
  static constexpr uint8_t kPadByte = 0xA5;
  static constexpr uint32_t kMaxExtraBytes = 4096;  // more is clipped

  AnswerFaults() = default;
  // Reads the knobs from a "faults" object (anything else: no faults).
  explicit AnswerFaults(const nlohmann::json& faults);

  // The BMC's answer to `request` as the faulty BMC gives it; empty when it
  // does not answer.
  std::vector<uint8_t> answer(BmcCore& bmc, const std::vector<uint8_t>& request);

  // Requests passed to `answer` so far.
  uint32_t requests() const { return requests_; }

  uint32_t wrongCommand = 0;
  uint32_t extraBytes = 0;
  uint32_t extraBytesAnswers = 0;  // 0: every answer
  uint32_t noAnswer = 0;           // kAlways: never

 private:
  uint32_t requests_ = 0;
};

}  // namespace morva::sim
