// The simulated BMC of the default profile answering a sequence of
// arbitrary requests: mostly known network functions and commands with
// input data, where the input may plant the reservation ID and the next
// record ID of earlier answers so that reservations and record chains are
// followed. Every answer must belong to its request, no handler may trip
// over its own state (an unspecified error, which no handler gives by
// itself), and the state must stay savable.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "sim/bmc/bmc_core.h"
#include "sim/profile.h"
#include "sim/virtual_clock.h"

using namespace morva;
using morva::fuzz::Check;
using morva::fuzz::FuzzInput;

namespace {

struct Known {
  uint8_t netFn;
  uint8_t command;
};

constexpr Known kKnown[] = {
    {0x06, 0x01}, {0x06, 0x02}, {0x06, 0x43}, {0x06, 0x44}, {0x06, 0x45}, {0x06, 0x46}, {0x06, 0x47},
    {0x0A, 0x10}, {0x0A, 0x11}, {0x0A, 0x12}, {0x0A, 0x20}, {0x0A, 0x22}, {0x0A, 0x23}, {0x0A, 0x40},
    {0x0A, 0x42}, {0x0A, 0x43}, {0x0A, 0x47}, {0x0A, 0x48}, {0x0A, 0x49}, {0x04, 0x2D}, {0x0C, 0x01},
    {0x0C, 0x02}, {0x0C, 0x21}, {0x0C, 0x22}, {0x30, 0x03}, {0x2E, 0x21}, {0x2E, 0x23}, {0x00, 0x00},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const nlohmann::json kDefault = sim::DefaultBmcProfile();
  FuzzInput in(data, size);
  sim::VirtualClock clock;
  nlohmann::json state = kDefault;
  sim::BmcCore bmc(clock, state);

  uint8_t reservation[2] = {0, 0};
  uint8_t nextRecord[2] = {0, 0};
  for (int n = 0; n < 24 && !in.empty(); ++n) {
    std::vector<uint8_t> request;
    const uint8_t how = in.byte();
    if (how & 1) {
      const Known& k = in.pick(kKnown);
      // The mailbox lives at LUN 2 of NetFn 0; the others at LUN 0.
      request = {static_cast<uint8_t>(k.netFn << 2 | (k.netFn == 0 ? 2 : 0)), k.command};
    } else {
      request = {in.byte(), in.byte()};
    }
    std::vector<uint8_t> body = in.run(48);
    request.insert(request.end(), body.begin(), body.end());
    if ((how & 2) && request.size() >= 4) std::copy(reservation, reservation + 2, request.begin() + 2);
    if ((how & 4) && request.size() >= 6) std::copy(nextRecord, nextRecord + 2, request.begin() + 4);
    if (how & 8) request.resize(in.range(0, static_cast<uint32_t>(request.size())));
    if (how & 16) clock.advanceMs(in.u32());

    std::vector<uint8_t> response = bmc.handle(request);
    if (request.size() < 2) {
      Check(response.empty(), "an answer to a request without a command");
      continue;
    }
    Check(response.size() >= 3, "an answer without a completion code");
    Check(response[0] == static_cast<uint8_t>((((request[0] >> 2) | 1) << 2) | (request[0] & 3)) &&
              response[1] == request[1],
          "an answer to another request");
    Check(response[2] != sim::kCcUnspecified, "a handler tripped over its state");
    // Reserve SEL / Reserve SDR Repository: the ID later requests may carry.
    if (request[0] == 0x28 && (request[1] == 0x42 || request[1] == 0x22) && response.size() >= 5)
      std::copy(response.begin() + 3, response.begin() + 5, reservation);
    // Get SEL Entry / Get SDR: the next record of the chain.
    if (request[0] == 0x28 && (request[1] == 0x43 || request[1] == 0x23) && response.size() >= 5)
      std::copy(response.begin() + 3, response.begin() + 5, nextRecord);
  }
  std::string saved = state.dump();
  (void)saved;
  return 0;
}
