// The BT transport against the simulated BT interface, on the virtual clock.
#include "transport/bt.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sim/bt_device.h"
#include "unit/sim_fixture.h"

namespace morva {
namespace {

using sim::BtDevice;
using sim::PortAccess;
using Bytes = std::vector<uint8_t>;

// The NetFn occupies the upper six bits and the LUN, 0 here, the lower two. So 0x06 << 2 is 0x18,
// and the response, whose NetFn is one higher, begins with 0x1C.
constexpr uint8_t kApp = 0x06 << 2;
constexpr uint8_t kAppResponse = 0x07 << 2;
constexpr uint8_t kGetDeviceId = 0x01;
constexpr uint8_t kUnknownCommand = 0x7E;  // the BMC answers 0xC1 only: 3 bytes

// Builds a profile whose only interface is BT. The faults object goes into that interface's
// section, and an empty one leaves the device well behaved.
nlohmann::json BtProfile(const nlohmann::json& faults = nlohmann::json::object()) {
  nlohmann::json profile = testing::ProfileWithInterfaces({"bt"});
  profile["interfaces"]["bt"]["faults"] = faults;
  return profile;
}

// A machine with a BT interface, selected.
struct BtBench {
  explicit BtBench(const nlohmann::json& faults = nlohmann::json::object()) : f(BtProfile(faults)) {
    SetInterface(t, kModeBt);
    // A recognisable filler, so that a test can tell bytes the transport stored from bytes it left
    // alone.
    response.fill(0x55);
  }

  // The length goes in as the capacity of the response buffer and comes back as the number of
  // bytes stored. After a failure it still holds the capacity.
  uint32_t send(const Bytes& request, uint32_t capacity = 128) {
    length = capacity;
    return t.SendBmcRequest(request.data(), static_cast<uint32_t>(request.size()), response.data(), length, nullptr, 0);
  }
  // Meaningful as a response only after a successful send. After a failure it covers the whole
  // capacity, filler included.
  Bytes stored() const { return Bytes(response.begin(), response.begin() + length); }
  // The cast yields null if something other than a BtDevice is mapped at the control port, so this
  // is only for machines built from BtProfile.
  BtDevice& device() { return *dynamic_cast<BtDevice*>(f.machine().ports.deviceAt(BtDevice::kControlPort)); }
  sim::BmcCore& bmc() { return f.machine().bmc; }
  // Keeps the writes of the trace in order and drops the reads, whose number depends on polling.
  // The trace must have been started before.
  std::vector<PortAccess> writes() const {
    std::vector<PortAccess> out;
    for (const PortAccess& a : f.sim.machine.ports.trace())
      if (a.kind == PortAccess::Out) out.push_back(a);
    return out;
  }

  testing::SimFixture f;
  // Refers into f and therefore has to be declared after it, as members are initialised in order
  // of declaration.
  Transport& t = f.sys.transport;
  std::array<uint8_t, 128> response{};
  uint32_t length = 0;
};

TEST(BtTransport, TwoByteRequestGoesOutInBtLayoutAndTheResponseComesBack) {
  BtBench b;
  // Started after the bench is built, so that selecting the interface leaves nothing in the trace.
  b.f.machine().ports.startTrace();
  ASSERT_EQ(b.send({kApp, kGetDeviceId}), 0u);

  // Length byte 3, NetFn/LUN, sequence 0, command; then signal, hold the
  // buffer, acknowledge, rewind, read, release.
  std::vector<PortAccess> expected = {{PortAccess::Out, 0xE4, 0x01},         {PortAccess::Out, 0xE5, 0x03},
                                      {PortAccess::Out, 0xE5, kApp},         {PortAccess::Out, 0xE5, 0x00},
                                      {PortAccess::Out, 0xE5, kGetDeviceId}, {PortAccess::Out, 0xE4, 0x04},
                                      {PortAccess::Out, 0xE4, 0x40},         {PortAccess::Out, 0xE4, 0x08},
                                      {PortAccess::Out, 0xE4, 0x02},         {PortAccess::Out, 0xE4, 0x40}};
  EXPECT_EQ(b.writes(), expected);
  EXPECT_EQ(b.bmc().lastRequest(), (Bytes{kApp, kGetDeviceId}));
  ASSERT_EQ(b.length, 14u);
  EXPECT_EQ(b.stored(), b.bmc().handle({kApp, kGetDeviceId}));  // stored without the sequence byte
  // Writing 0x40 toggles H_BUSY. The sequence above does so twice, once to hold the buffer and
  // once to release it, so the flag ends up clear.
  EXPECT_EQ(b.device().flags() & BtDevice::H_BUSY, 0);
}

TEST(BtTransport, AnySequenceByteIsAcceptedAndRequestDataArrivesIntact) {
  // The device answers with sequence 0x5A although requests go out with 0.
  BtBench b(nlohmann::json{{"sequence", 0x5A}});
  ASSERT_EQ(b.send({kApp, kUnknownCommand, 0x11, 0x22, 0x33}), 0u);
  EXPECT_EQ(b.bmc().lastRequest(), (Bytes{kApp, kUnknownCommand, 0x11, 0x22, 0x33}));
  EXPECT_EQ(b.stored(), (Bytes{kAppResponse, kUnknownCommand, 0xC1}));
}

TEST(BtTransport, ResponseMustFitTheCapacity) {
  // Length byte 4: NetFn, sequence, command, completion code.
  BtBench fits;
  // The four bytes on the wire lose the sequence byte when stored, so a capacity of 3 is an exact
  // fit.
  ASSERT_EQ(fits.send({kApp, kUnknownCommand}, 3), 0u);
  EXPECT_EQ(fits.stored(), (Bytes{kAppResponse, kUnknownCommand, 0xC1}));

  BtBench tooLong;
  // One byte less and each attempt fails in the same way, until the retries are used up.
  EXPECT_EQ(tooLong.send({kApp, kUnknownCommand}, 2), kStatusRetriesExhausted);
  EXPECT_EQ(tooLong.length, 2u);
  // Nothing stored, not even the 0xFF completion code past the capacity.
  EXPECT_EQ(tooLong.stored(), (Bytes{0x55, 0x55}));
  EXPECT_EQ(tooLong.response[2], 0x55);
  // Each of the three attempts reached the BMC, so a command that has side effects is carried out
  // three times.
  EXPECT_EQ(tooLong.bmc().requests().size(), 3u);
}

TEST(BtTransport, HostBusyLeftSetIsClearedBeforeAnythingIsWritten) {
  BtBench b(nlohmann::json{{"h_busy", true}});
  b.f.machine().ports.startTrace();
  ASSERT_EQ(b.send({kApp, kGetDeviceId}), 0u);
  std::vector<PortAccess> writes = b.writes();
  ASSERT_FALSE(writes.empty());
  // The flag is a toggle, so it has to be cleared first. Otherwise the later write that is meant
  // to hold the buffer would release it.
  EXPECT_EQ(writes[0], (PortAccess{PortAccess::Out, 0xE4, 0x40}));
  EXPECT_EQ(writes[1], (PortAccess{PortAccess::Out, 0xE4, 0x01}));
  EXPECT_EQ(b.device().flags() & BtDevice::H_BUSY, 0);
}

TEST(BtTransport, WaitsThatRunOutEndTheCallByState) {
  struct Case {
    const char* name;
    nlohmann::json faults;
    uint32_t status;
    size_t bmcRequests;
  };
  // Each wait polls 5000 times 1 ms apart and then 10 ms more.
  const Case cases[] = {
      {"B_BUSY never clears", {{"stuck_set", {"B_BUSY"}}}, kStatusWriteTimeout, 0},
      {"H2B_ATN never clears", {{"stuck_set", {"H2B_ATN"}}}, kStatusWriteTimeout, 0},
      {"BMC never answers", {{"no_answer", true}}, kStatusReadTimeout, 1},
      {"B2H_ATN never comes", {{"stuck_clear", {"B2H_ATN"}}}, kStatusReadTimeout, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BtBench b(c.faults);
    // A capacity other than the default, so that the unchanged length below is clearly the
    // caller's value.
    EXPECT_EQ(b.send({kApp, kGetDeviceId}, 100), c.status);
    EXPECT_EQ(b.length, 100u);
    // A failed call leaves 0xFF in the place of the completion code, provided the capacity reaches
    // that far.
    EXPECT_EQ(b.response[2], 0xFF);
    EXPECT_EQ(b.t.ipmi_time_out_cnt, 1u);
    // A wait that runs out before the message is handed over leaves the BMC without a request; one
    // that runs out afterwards leaves it with exactly one.
    EXPECT_EQ(b.bmc().requests().size(), c.bmcRequests);
    // 5000 + 10 ms is the length of one single wait, which shows that a time-out ends the call at
    // once and is not retried.
    EXPECT_EQ(b.f.clock().elapsedMs(), 5010u);
  }
}

TEST(BtTransport, BadAnswersAreRetriedAtMostThreeTimes) {
  struct Case {
    const char* name;
    nlohmann::json faults;
    uint32_t status;
    size_t bmcRequests;
  };
  // The request count includes the good attempt: one bad answer followed by a good one makes 2,
  // while three bad ones use up the limit.
  const Case cases[] = {
      {"one wrong command", {{"wrong_command", 1}}, 0, 2},
      {"wrong command every time", {{"wrong_command", 3}}, kStatusRetriesExhausted, 3},
      {"one length byte 0", {{"zero_length", 1}}, 0, 2},
      {"one overlong answer", {{"extra_bytes", 200}, {"extra_bytes_answers", 1}}, 0, 2},
      {"overlong every time", {{"extra_bytes", 4096}}, kStatusRetriesExhausted, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BtBench b(c.faults);
    EXPECT_EQ(b.send({kApp, kGetDeviceId}), c.status);
    EXPECT_EQ(b.bmc().requests().size(), c.bmcRequests);
    // A 1 ms pause before each restart, the only waiting here.
    size_t failedAttempts = c.status == 0 ? c.bmcRequests - 1 : 3;
    // Success on the second attempt costs 1 ms. Three failures cost 3 ms, so the pause also
    // follows the last failed attempt.
    EXPECT_EQ(b.f.clock().elapsedMs(), failedAttempts);
    if (c.status == 0) {
      EXPECT_EQ(b.stored(), b.bmc().handle({kApp, kGetDeviceId}));
    } else {
      EXPECT_EQ(b.length, 128u);
    }
  }
}

// Overflow on each attempt ends as kStatusRetriesExhausted. When a time-out cuts the retries short
// instead, the call returns the overflow met earlier, not the time-out.
TEST(BtTransport, OverflowThenTimeOutReportsTheOverflow) {
  BtBench b;
  int calls = 0;
  // Lets the handler below change the device while a request is being served.
  BtDevice* device = &b.device();
  b.bmc().addCommand(0x06, 0x7D, [&](sim::BmcCore&, const uint8_t*, size_t, uint8_t) {
    // First answer too long; after that the BMC never signals again.
    if (++calls > 1) device->stuckClear |= BtDevice::B2H_ATN;
    // With NetFn, command and completion code, 40 data bytes make 43, too many for the capacity of
    // 16. The second reply would fit, but its signal never shows.
    return sim::BmcReply{0, Bytes(calls == 1 ? 40 : 1, 0x11)};
  });
  EXPECT_EQ(b.send({kApp, 0x7D}, 16), kStatusOverflow);
  // The time-out on the second attempt ends the call, so there is no third.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(b.length, 16u);
}

TEST(BtTransport, SlowBmcIsWaitedFor) {
  BtBench b(nlohmann::json{{"latency", 300}, {"response_polls", 1200}});
  ASSERT_EQ(b.send({kApp, kGetDeviceId}), 0u);
  // The two delays add up to 1500 polls of at least 1 ms each. Both lie well under the 5000 polls
  // a wait allows, so no time-out is counted.
  EXPECT_GE(b.f.clock().elapsedMs(), 1500u);
  EXPECT_EQ(b.t.ipmi_time_out_cnt, 0u);
}

TEST(BtTransport, ProbeAndMessageFlag) {
  testing::SimFixture none(testing::ProfileWithInterfaces({}));
  EXPECT_EQ(bt::BtProbe(none.sys.transport), 0);

  BtBench b;
  EXPECT_EQ(bt::BtProbe(b.t), 1);
  EXPECT_EQ(bt::SmsBufferAvail(b.t), 0);
  // A response posted and not yet acknowledged shows in bit 3.
  b.f.machine().ports.outb(0xE4, 0x01);
  // Length byte 3 counts the NetFn, sequence and command after it. The message is written by hand
  // because SendBmcRequest would acknowledge the answer itself and clear the bit.
  for (uint8_t byte : Bytes{0x03, kApp, 0x00, kGetDeviceId}) b.f.machine().ports.outb(0xE5, byte);
  b.f.machine().ports.outb(0xE4, 0x04);
  EXPECT_EQ(bt::SmsBufferAvail(b.t), 1);
}

// A BT interface that answers every message at once with the same buffer,
// whatever the message holds.
class CannedBt : public sim::PortDevice {
 public:
  explicit CannedBt(Bytes buffer) : buffer_(std::move(buffer)) {}
  uint8_t read(uint16_t port) override {
    // Reads past the end give 0 and do not run off the vector.
    if (port == BtDevice::kBufferPort) return next_ < buffer_.size() ? buffer_[next_++] : 0;
    // No busy bit ever shows, so the transport's waits for a free interface end at once.
    return answered_ ? BtDevice::B2H_ATN : 0;
  }
  void write(uint16_t port, uint8_t value) override {
    if (port != BtDevice::kControlPort) return;
    if (value & BtDevice::H2B_ATN) answered_ = true;
    // The acknowledgement takes the answer back until the next H2B_ATN, as a real exchange would.
    if (value & BtDevice::B2H_ATN) answered_ = false;
    // Rewinding makes each retry read the same bytes from the start.
    if (value & BtDevice::CLR_RD_PTR) next_ = 0;
  }

 private:
  Bytes buffer_;
  size_t next_ = 0;
  bool answered_ = false;
};

TEST(BtTransport, RequestWithoutCommandByteMatchesNoResponse) {
  // The request buffer holds a command byte the BMC's answer echoes, but the
  // request length stops before it: the answer cannot belong to it.
  testing::SimFixture f(testing::ProfileWithInterfaces({}));
  CannedBt canned({0x04, kAppResponse, 0x00, kGetDeviceId, 0x00});
  // Both ports lead to the same object, because what the control port does decides what the buffer
  // port returns.
  f.machine().ports.map(BtDevice::kControlPort, &canned);
  f.machine().ports.map(BtDevice::kBufferPort, &canned);
  SetInterface(f.sys.transport, kModeBt);
  const uint8_t request[2] = {kApp, kGetDeviceId};
  uint8_t response[16] = {};
  uint32_t length = sizeof response;
  // The array holds two bytes but the length given is 1. Comparing the answer with request[1]
  // regardless of that length would wrongly accept it.
  EXPECT_EQ(f.sys.transport.SendBmcRequest(request, 1, response, length, nullptr, 0), kStatusRetriesExhausted);
  EXPECT_EQ(length, 16u);
}

TEST(BtTransport, RequestTheLengthByteCannotCarryIsRefused) {
  // No NetFn byte, or more bytes than the length byte can count.
  for (const Bytes& request : {Bytes{}, Bytes(255, kApp)}) {
    SCOPED_TRACE(request.size());
    BtBench b;
    b.f.machine().ports.startTrace();
    EXPECT_EQ(b.send(request), kStatusRetriesExhausted);
    // The refusal comes before any port access, even a status read, although its status is the one
    // for used-up retries.
    EXPECT_TRUE(b.f.machine().ports.trace().empty());
    EXPECT_EQ(b.response[2], 0xFF);
  }
  BtBench longest;
  // The length byte also counts the sequence byte: 254 + 1 is 255, the most it can hold, while 255
  // request bytes would need 256.
  Bytes request(254, 0x00);
  request[0] = kApp;
  request[1] = kUnknownCommand;
  EXPECT_EQ(longest.send(request), 0u);
  EXPECT_EQ(longest.bmc().lastRequest(), request);
}

}  // namespace
}  // namespace morva
