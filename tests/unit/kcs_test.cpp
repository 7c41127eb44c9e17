// The KCS exchange against the simulated KCS interface: register traffic,
// buffer capacity, retries, time-outs on the virtual clock, KCS2 ports, and
// the device model's own protocol (status codes, abort, error recovery).
#include "transport/kcs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/kcs_device.h"
#include "sim_fixture.h"

namespace morva {
namespace {

using testing::ProfileWithInterfaces;
using testing::SimFixture;

const std::vector<uint8_t> kGetDeviceId = {0x18, 0x01};
// The simulated BMC's answer to Get Device ID with the default profile.
const std::vector<uint8_t> kDeviceIdAnswer = {0x1C, 0x01, 0x00, 0x20, 0x81, 0x01, 0x40,
                                              0x51, 0xBF, 0x0B, 0x0F, 0x00, 0x27, 0x00};

nlohmann::json KcsProfile(nlohmann::json faults = nlohmann::json::object(), const char* name = "kcs") {
  nlohmann::json profile = ProfileWithInterfaces({name});
  profile["interfaces"][name]["faults"] = std::move(faults);
  return profile;
}

struct Exchange {
  uint32_t status = 0;
  uint32_t length = 0;
  std::array<uint8_t, 128> response{};

  std::vector<uint8_t> stored() const { return {response.begin(), response.begin() + std::min<uint32_t>(length, 128)}; }
};

// One exchange into a buffer prefilled with 0xEE.
Exchange Send(SimFixture& f, const std::vector<uint8_t>& request, uint32_t capacity = 64) {
  Exchange e;
  e.response.fill(0xEE);
  e.length = capacity;
  e.status = kcs::SendBmcRequest(f.sys.transport, request.data(), static_cast<uint32_t>(request.size()),
                                 e.response.data(), e.length, nullptr, 0);
  return e;
}

// The port traffic in short form: "s" status read, "d" data read, "cXX"
// command write, "wXX" data write.
std::string Render(const std::vector<sim::PortAccess>& trace, uint16_t dataPort, uint16_t statusPort) {
  std::string out;
  for (const sim::PortAccess& a : trace) {
    char item[16];
    bool in = a.kind == sim::PortAccess::In;
    if (a.port == statusPort)
      std::snprintf(item, sizeof item, in ? "s" : "c%02X", a.value);
    else if (a.port == dataPort)
      std::snprintf(item, sizeof item, in ? "d" : "w%02X", a.value);
    else
      std::snprintf(item, sizeof item, "?%X", a.port);
    if (!out.empty()) out += ' ';
    out += item;
  }
  return out;
}

std::string Writes(const std::vector<sim::PortAccess>& trace) {
  std::vector<sim::PortAccess> writes;
  for (const sim::PortAccess& a : trace)
    if (a.kind == sim::PortAccess::Out) writes.push_back(a);
  return Render(writes, 0xCA2, 0xCA3);
}

sim::KcsDevice& Device(SimFixture& f, size_t i = 0) {
  return dynamic_cast<sim::KcsDevice&>(*f.machine().devices.at(i));
}

TEST(KcsExchange, TwoByteRequestFollowsTheHandshakeExactly) {
  SimFixture f(KcsProfile());
  f.machine().ports.startTrace();
  Exchange e = Send(f, kGetDeviceId);

  ASSERT_EQ(e.status, 0u);
  EXPECT_EQ(e.stored(), kDeviceIdAnswer);
  // Write phase: ready wait and stale-byte read, WRITE_START, byte 0,
  // WRITE_END, byte 1 -- each followed by the IBF wait, the state check and
  // the OBF clear, the last byte by its IBF wait only.
  std::string expected = "s d c61 s s d w18 s s d c62 s s d w01 s";
  // Read phase: the read state, then per byte: read it, READ, IBF wait, state
  // check, OBF wait; after the last byte the BMC is idle and the dummy byte
  // is read.
  expected += " s s s";
  for (size_t i = 0; i < kDeviceIdAnswer.size(); ++i) expected += " d w68 s s s";
  expected += " d";
  EXPECT_EQ(Render(f.machine().ports.trace(), 0xCA2, 0xCA3), expected);
  EXPECT_EQ(f.clock().elapsedMs(), 0u);
}

TEST(KcsExchange, OneByteRequestSendsWriteEndBeforeItsOnlyByte) {
  SimFixture f(KcsProfile());
  f.machine().ports.startTrace();
  Exchange e = Send(f, {0x18});
  // The BMC cannot answer a request without a command, so the exchange ends
  // waiting for the read phase.
  EXPECT_EQ(e.status, kStatusReadTimeout);
  EXPECT_EQ(Writes(f.machine().ports.trace()), "c61 c62 w18");
  ASSERT_EQ(f.machine().bmc.requests().size(), 1u);
  EXPECT_EQ(f.machine().bmc.requests()[0], std::vector<uint8_t>{0x18});
}

TEST(KcsExchange, EmptyRequestTouchesNoPort) {
  SimFixture f(KcsProfile());
  f.machine().ports.startTrace();
  Exchange e = Send(f, {});
  EXPECT_EQ(e.status, kStatusWriteTimeout);
  EXPECT_EQ(e.response[2], 0xFF);
  EXPECT_TRUE(f.machine().ports.trace().empty());
}

TEST(KcsExchange, ResponseMayFillTheBufferButNotOverflowIt) {
  struct Case {
    uint32_t extraBytes;
    uint32_t capacity;
    uint32_t status;
    size_t requests;  // attempts that reached the BMC
  };
  const Case cases[] = {
      {0, 14, 0, 1},                         // exactly the capacity
      {0, 13, kStatusRetriesExhausted, 3},   // one byte more, on every attempt
      {50, 64, 0, 1},                        // lengthened to exactly 64
      {51, 64, kStatusRetriesExhausted, 3},  // one byte more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "extra " << c.extraBytes << " capacity " << c.capacity);
    SimFixture f(KcsProfile({{"extra_bytes", c.extraBytes}}));
    Exchange e = Send(f, kGetDeviceId, c.capacity);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.length, c.status == 0 ? kDeviceIdAnswer.size() + c.extraBytes : c.capacity);
    EXPECT_EQ(f.machine().bmc.requests().size(), c.requests);
    // Nothing lands past the capacity.
    if (c.capacity < e.response.size()) {
      EXPECT_EQ(e.response[c.capacity], 0xEE);
    }
  }
}

TEST(KcsExchange, OverflowIsRetriedAndReportedWhenATimeOutFollows) {
  {
    SimFixture f(KcsProfile({{"extra_bytes", 1}, {"extra_bytes_answers", 1}}));
    Exchange e = Send(f, kGetDeviceId, 14);
    EXPECT_EQ(e.status, 0u);
    EXPECT_EQ(e.stored(), kDeviceIdAnswer);
    EXPECT_EQ(f.machine().bmc.requests().size(), 2u);
  }
  {
    // The first attempt overflows after 4 request writes and 14 READs; the
    // restart's WRITE_START (host write 19) is never taken.
    SimFixture f(KcsProfile({{"extra_bytes", 1}, {"ibf_stuck_at_write", 19}}));
    Exchange e = Send(f, kGetDeviceId, 14);
    EXPECT_EQ(e.status, kStatusOverflow);
    EXPECT_EQ(e.length, 14u);
  }
}

TEST(KcsExchange, AnotherCommandCodeIsAskedAgainThreeTimesInAll) {
  struct Case {
    uint32_t wrongAnswers;
    uint32_t status;
    size_t requests;
  };
  const Case cases[] = {{1, 0, 2}, {2, 0, 3}, {3, kStatusRetriesExhausted, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wrongAnswers);
    SimFixture f(KcsProfile({{"wrong_command", c.wrongAnswers}}));
    Exchange e = Send(f, kGetDeviceId);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.length, c.status == 0 ? 14u : 64u);
    EXPECT_EQ(f.machine().bmc.requests().size(), c.requests);
    // A 1 ms pause before each restart.
    EXPECT_EQ(f.clock().elapsedMs(), c.requests - (c.status == 0 ? 1 : 0));
  }
}

TEST(KcsExchange, ErrorStateRestartsTheExchange) {
  struct Case {
    uint32_t byte;
    uint32_t transfers;
    uint32_t status;
  };
  const Case cases[] = {
      {0, 1, 0},                        // first byte, first transfer only
      {1, 2, 0},                        // last byte, two transfers: the third attempt succeeds
      {1, 0, kStatusRetriesExhausted},  // every transfer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "byte " << c.byte << " transfers " << c.transfers);
    SimFixture f(KcsProfile({{"error_at_byte", c.byte}, {"error_transfers", c.transfers}}));
    Exchange e = Send(f, kGetDeviceId);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.response[2], c.status == 0 ? 0x00 : 0xFF);
  }
}

// Every wait that runs out ends the call with the status of the state it
// leaves the exchange in; each costs its poll limit in virtual milliseconds
// plus the 10 ms of the last poll, and counts once.
TEST(KcsExchange, TimeOutStatusFollowsTheStateItHits) {
  struct Case {
    const char* what;
    nlohmann::json faults;
    uint32_t status;
    uint32_t timeOuts;
    uint64_t elapsedMs;
    uint8_t completionByte;  // response byte 2 afterwards
  };
  const Case cases[] = {
      {"IBF never clears (states 1 and 2)", {{"ibf_stuck", true}}, kStatusWriteTimeout, 2, 10020, 0xFF},
      {"first request byte not taken (state 3)", {{"ibf_stuck_at_write", 2}}, kStatusWriteTimeout, 1, 5010, 0xFF},
      {"last request byte not taken (end of state 4)", {{"ibf_stuck_at_write", 4}}, kStatusReadTimeout, 1, 5011, 0xFF},
      {"no read phase (state 5)", {{"no_answer", true}}, kStatusReadTimeout, 1, 5010, 0xFF},
      {"no first byte (state 6)", {{"obf_never", true}}, kStatusReadTimeout, 1, 3010, 0x00},
      {"READ not taken (state 7)", {{"ibf_stuck_at_write", 5}}, kStatusReadTimeout, 1, 5010, 0x00},
      {"second byte never comes (state 8)", {{"obf_never_at_byte", 1}}, kStatusWriteTimeout, 1, 5010, 0x00},
      {"dummy byte never comes (state 8)", {{"obf_never_at_byte", 14}}, kStatusWriteTimeout, 1, 5010, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimFixture f(KcsProfile(c.faults));
    f.sys.transport.ipmi_time_out_cnt = 7;
    Exchange e = Send(f, kGetDeviceId);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(f.sys.transport.ipmi_time_out_cnt, 7 + c.timeOuts);
    EXPECT_EQ(f.sys.transport.imb_time_out_flag, 1);
    EXPECT_EQ(f.clock().elapsedMs(), c.elapsedMs);
    EXPECT_EQ(e.length, 64u);
    EXPECT_EQ(e.response[2], c.completionByte);
  }
}

TEST(KcsExchange, AbsentInterfaceFailsAfterTwoIbfWaits) {
  SimFixture f(ProfileWithInterfaces({}));
  Exchange e = Send(f, kGetDeviceId, 37);
  EXPECT_EQ(e.status, kStatusWriteTimeout);
  EXPECT_EQ(e.length, 37u);
  EXPECT_EQ(e.response[2], 0xFF);
  EXPECT_EQ(e.response[3], 0xEE);
  EXPECT_EQ(f.sys.transport.ipmi_time_out_cnt, 2u);
  EXPECT_EQ(f.clock().elapsedMs(), 10020u);  // about 10 s
}

TEST(KcsExchange, SlowBmcIsWaitedForUpToThePollLimit) {
  {
    // IBF stays set for 5000 polls after each of the 18 host writes: the
    // 5001st poll of each wait finds it clear.
    SimFixture f(KcsProfile({{"latency", 5000}}));
    Exchange e = Send(f, kGetDeviceId);
    EXPECT_EQ(e.status, 0u);
    EXPECT_EQ(e.stored(), kDeviceIdAnswer);
    EXPECT_EQ(f.sys.transport.ipmi_time_out_cnt, 0u);
    EXPECT_EQ(f.clock().elapsedMs(), 18u * 5000u);
  }
  {
    SimFixture f(KcsProfile({{"latency", 5001}}));
    // WRITE_START's wait runs out; the BMC takes the code at the state
    // check, so the first byte goes out and its wait runs out too.
    EXPECT_EQ(Send(f, kGetDeviceId).status, kStatusWriteTimeout);
    EXPECT_EQ(f.sys.transport.ipmi_time_out_cnt, 2u);
  }
}

TEST(KcsExchange, EveryAttemptWaitsAFullPeriodForTheReadPhase) {
  // Each attempt spends about 4000 polls waiting for the read phase and 2000
  // for the first byte: within the limits of 5000 and 3000, but not if the
  // second attempt kept counting from the first.
  SimFixture f(KcsProfile({{"answer_polls", 4000}, {"obf_latency", 4000}, {"wrong_command", 1}}));
  Exchange e = Send(f, kGetDeviceId);
  EXPECT_EQ(e.status, 0u);
  EXPECT_EQ(f.machine().bmc.requests().size(), 2u);
  EXPECT_EQ(f.sys.transport.ipmi_time_out_cnt, 0u);
}

TEST(KcsExchange, Kcs2UsesItsOwnPorts) {
  SimFixture f(KcsProfile(nlohmann::json::object(), "kcs2"));
  Transport& t = f.sys.transport;
  SetInterface(t, kModeKcs2);
  EXPECT_EQ(t.KCS_BASE, 0xCA8);
  f.machine().ports.startTrace();
  Exchange e = Send(f, kGetDeviceId);
  ASSERT_EQ(e.status, 0u);
  EXPECT_EQ(e.stored(), kDeviceIdAnswer);
  std::string traffic = Render(f.machine().ports.trace(), 0xCA8, 0xCAC);
  EXPECT_EQ(traffic.find('?'), std::string::npos) << traffic;
  EXPECT_EQ(traffic.rfind("s d c61 s s d w18 s s d c62 s s d w01 s", 0), 0u) << traffic;
}

TEST(KcsProbe, PresentUnlessTheStatusPortReadsFF) {
  struct Case {
    nlohmann::json profile;
    int probe;
    int smsAvail;
  };
  nlohmann::json attention = KcsProfile();
  attention["interfaces"]["kcs"]["sms_atn"] = true;
  const Case cases[] = {
      {KcsProfile(), 1, 0},               // an idle interface reads 0x00
      {attention, 1, 1},                  // SMS_ATN
      {ProfileWithInterfaces({}), 0, 1},  // nothing there: 0xFF
  };
  for (const Case& c : cases) {
    SimFixture f(c.profile);
    EXPECT_EQ(kcs::KcsProbe(f.sys.transport), c.probe);
    EXPECT_EQ(kcs::SmsBufferAvail(f.sys.transport), c.smsAvail);
  }
}

// The device model on its own, driven as a host would drive it.
class KcsDeviceTest : public ::testing::Test {
 protected:
  KcsDeviceTest() : f(KcsProfile()), ports(f.machine().ports), device(Device(f)) {}

  uint8_t status() { return ports.inb(0xCA3); }
  void command(uint8_t code) { ports.outb(0xCA3, code); }
  void data(uint8_t value) { ports.outb(0xCA2, value); }
  uint8_t read() { return ports.inb(0xCA2); }

  // The status code through GET_STATUS/ABORT, checking each step's state.
  uint8_t getStatus() {
    command(0x60);
    EXPECT_EQ(status() & 0xC2, 0x80);  // WRITE, IBF clear
    read();
    data(0x00);
    EXPECT_EQ(status() & 0xC3, 0x41);  // READ, OBF set
    uint8_t code = read();
    data(0x68);
    EXPECT_EQ(status() & 0xC3, 0x01);  // IDLE, dummy byte waiting
    read();
    return code;
  }

  SimFixture f;
  sim::PortBus& ports;
  sim::KcsDevice& device;
};

TEST_F(KcsDeviceTest, StatusBitsFollowTheHostsWritesAndReads) {
  EXPECT_EQ(status(), 0x00);
  command(0x61);
  EXPECT_EQ(status(), 0x88);  // WRITE, C/D
  data(0x18);
  EXPECT_EQ(status(), 0x80);
  command(0x62);
  data(0x01);
  EXPECT_EQ(status(), 0x41);  // READ, first byte out
  EXPECT_EQ(read(), 0x1C);
  EXPECT_EQ(status(), 0x40);  // OBF cleared by the read
  for (size_t i = 1; i < kDeviceIdAnswer.size(); ++i) {
    data(0x68);
    EXPECT_EQ(read(), kDeviceIdAnswer[i]);
  }
  data(0x68);
  EXPECT_EQ(status(), 0x01);  // IDLE with the dummy byte
  EXPECT_EQ(read(), 0x00);
  EXPECT_EQ(getStatus(), 0x00);
}

TEST(KcsDeviceModel, StatusCodesOfBrokenSequences) {
  struct Case {
    const char* what;
    std::vector<std::pair<bool, uint8_t>> writes;  // (command port, value)
    uint8_t state;                                 // interface state afterwards
    uint8_t code;
  };
  const Case cases[] = {
      {"WRITE_START in the middle of a request", {{true, 0x61}, {false, 0x18}, {true, 0x61}}, 0x80, 0x01},
      {"WRITE_START in the read phase",
       {{true, 0x61}, {false, 0x18}, {true, 0x62}, {false, 0x01}, {true, 0x61}},
       0x80,
       0x01},
      {"unknown control code", {{true, 0x61}, {true, 0x55}}, 0xC0, 0x02},
      {"data while idle", {{false, 0x18}}, 0xC0, 0xFF},
      {"WRITE_END without WRITE_START", {{true, 0x62}}, 0xC0, 0xFF},
      {"another byte than READ in the read phase",
       {{true, 0x61}, {false, 0x18}, {true, 0x62}, {false, 0x01}, {false, 0x00}},
       0xC0,
       0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimFixture fresh(KcsProfile());
    for (auto [isCommand, value] : c.writes) fresh.machine().ports.outb(isCommand ? 0xCA3 : 0xCA2, value);
    EXPECT_EQ(fresh.machine().ports.inb(0xCA3) & 0xC0, c.state);
    EXPECT_EQ(Device(fresh).statusCode(), c.code);
  }
}

TEST_F(KcsDeviceTest, OverlongRequestIsALengthError) {
  command(0x61);
  for (size_t i = 0; i < sim::KcsDevice::kMaxRequest; ++i) data(0x18);
  EXPECT_EQ(status() & 0xC0, 0x80);
  data(0x18);
  EXPECT_EQ(status() & 0xC0, 0xC0);
  EXPECT_EQ(getStatus(), 0x06);
}

TEST_F(KcsDeviceTest, ExchangeRecoversFromTheErrorState) {
  command(0x55);
  ASSERT_EQ(status() & 0xC0, 0xC0);
  Exchange e = Send(f, kGetDeviceId);
  EXPECT_EQ(e.status, 0u);
  EXPECT_EQ(f.clock().elapsedMs(), 0u);  // WRITE_START alone leaves ERROR
}

}  // namespace
}  // namespace morva
