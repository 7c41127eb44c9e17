// The SMIC transport and the PCI SMIC lookup against the simulated SMIC
// interfaces, on the virtual clock.
#include "transport/smic.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "sim/smic_device.h"
#include "unit/sim_fixture.h"

namespace morva {
namespace {

using sim::PortAccess;
using sim::SmicDevice;
using Bytes = std::vector<uint8_t>;
using json = nlohmann::json;

// Sends requests through the SMIC transport to a simulated device whose faults come from the JSON
// profile, then checks the returned status, the response bytes, the control codes seen on the bus
// and the virtual time spent. SmicBench joins a fresh system, a selected interface and a response
// buffer. Tests that look at bus traffic start the port trace after building the bench, so that
// selecting the interface stays out of it. The PCI tests cover finding the device's port base,
// falling back to the ISA ports and detection at start-up.
constexpr uint8_t kApp = 0x06 << 2;
// A response carries the request's network function plus one, so 0x18 is answered with 0x1C. The
// shift leaves the lower two bits for the LUN.
constexpr uint8_t kAppResponse = 0x07 << 2;
constexpr uint8_t kGetDeviceId = 0x01;
constexpr uint8_t kUnknownCommand = 0x7E;  // the BMC answers 0xC1 only: 3 bytes

json SmicProfile(const json& faults = json::object()) {
  json profile = testing::ProfileWithInterfaces({"smic"});
  profile["interfaces"]["smic"]["faults"] = faults;
  return profile;
}

// A control code handed to the BMC, with the data byte written beside it
// (-1: none).
struct Handover {
  uint8_t code;
  int data;
  bool operator==(const Handover&) const = default;
};

// The unary plus turns the byte into an int, which would otherwise print as a character. The hex
// setting also applies to data, so the -1 for no data prints as ffffffff.
std::ostream& operator<<(std::ostream& os, const Handover& h) {
  return os << std::hex << +h.code << "/" << h.data;
}

// The members depend on their order: t refers into f, so f must be built first. The buffer is
// filled with 0x55 so that bytes the transport left alone can be told from bytes it wrote.
struct SmicBench {
  explicit SmicBench(const json& profile, int mode = kModeSmic) : f(profile) {
    SetInterface(t, mode);
    response.fill(0x55);
  }

  // Passes length in as the capacity and lets the transport replace it with the number of bytes
  // stored. The capacity must not exceed 128, the size of the response array.
  uint32_t send(const Bytes& request, uint32_t capacity = 128) {
    length = capacity;
    return t.SendBmcRequest(request.data(), static_cast<uint32_t>(request.size()), response.data(), length, nullptr, 0);
  }
  Bytes stored() const { return Bytes(response.begin(), response.begin() + length); }
  // The cast gives null when no SmicDevice sits at the port, and the result is dereferenced at
  // once, so call this only for a base where the profile puts one.
  SmicDevice& device(uint16_t base = SmicDevice::kIsaBase) {
    return *dynamic_cast<SmicDevice*>(f.machine().ports.deviceAt(base));
  }
  sim::BmcCore& bmc() { return f.machine().bmc; }

  // The control codes written to the control port of `base`, each with the
  // data byte written after it.
  std::vector<Handover> handovers(uint16_t base = SmicDevice::kIsaBase) const {
    // A write to base + 1 opens an entry with data -1, and a later write to base fills in that
    // entry. Out 0xCAA 0x41 followed by Out 0xCA9 0x18 becomes {0x41, 0x18}. Data written before
    // the first code is dropped.
    std::vector<Handover> out;
    for (const PortAccess& a : f.sim.machine.ports.trace()) {
      if (a.kind != PortAccess::Out) continue;
      if (a.port == base + 1) out.push_back({static_cast<uint8_t>(a.value), -1});
      if (a.port == base && !out.empty()) out.back().data = static_cast<int>(a.value);
    }
    return out;
  }

  testing::SimFixture f;
  Transport& t = f.sys.transport;
  std::array<uint8_t, 128> response{};
  uint32_t length = 0;
};

constexpr uint8_t GET_STATUS = 0x40, WR_START = 0x41, WR_NEXT = 0x42, WR_END = 0x43, RD_START = 0x44, RD_NEXT = 0x45,
                  RD_END = 0x46;

TEST(SmicTransport, RequestGoesOutWithWriteCodesAndResponseComesBackWithReadCodes) {
  struct Case {
    Bytes request;
    std::vector<Handover> codes;
  };
  // Two request bytes need just WR_START and WR_END; each further byte adds a WR_NEXT. The three
  // response bytes come with RD_START and two RD_NEXT, and RD_END closes the exchange.
  const Case cases[] = {
      {{kApp, kUnknownCommand},
       {{GET_STATUS, -1},
        {WR_START, kApp},
        {WR_END, kUnknownCommand},
        {RD_START, -1},
        {RD_NEXT, 0},
        {RD_NEXT, 0},
        {RD_END, -1}}},
      {{kApp, kUnknownCommand, 0xA1, 0xA2},
       {{GET_STATUS, -1},
        {WR_START, kApp},
        {WR_NEXT, kUnknownCommand},
        {WR_NEXT, 0xA1},
        {WR_END, 0xA2},
        {RD_START, -1},
        {RD_NEXT, 0},
        {RD_NEXT, 0},
        {RD_END, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.size());
    SmicBench b(SmicProfile());
    b.f.machine().ports.startTrace();
    ASSERT_EQ(b.send(c.request), 0u);
    EXPECT_EQ(b.handovers(), c.codes);
    EXPECT_EQ(b.bmc().lastRequest(), c.request);
    // The third byte came with 0xC6 and ended the response.
    EXPECT_EQ(b.stored(), (Bytes{kAppResponse, kUnknownCommand, 0xC1}));
    EXPECT_EQ(b.device().statusCode(), SmicDevice::kStatusReady);
  }
}

TEST(SmicTransport, LongResponseIsReadWhole) {
  SmicBench b(SmicProfile());
  ASSERT_EQ(b.send({kApp, kGetDeviceId}), 0u);
  // The expected bytes come from asking the simulated BMC directly, so the test does not fix the
  // device identity or the length of the answer.
  EXPECT_EQ(b.stored(), b.bmc().handle({kApp, kGetDeviceId}));
}

TEST(SmicTransport, Command50hSkipsReadEndAndTheNextExchangeStillWorks) {
  SmicBench b(SmicProfile());
  b.f.machine().ports.startTrace();
  ASSERT_EQ(b.send({kApp, 0x50}), 0u);
  EXPECT_EQ(b.stored(), (Bytes{kAppResponse, 0x50, 0xC1}));
  std::vector<Handover> codes = b.handovers();
  ASSERT_FALSE(codes.empty());
  // The last code is the RD_NEXT that fetched the third byte. The send below then has to start on
  // an interface that did not get the closing RD_END.
  EXPECT_EQ(codes.back(), (Handover{RD_NEXT, 0}));

  EXPECT_EQ(b.send({kApp, kGetDeviceId}), 0u);
}

TEST(SmicTransport, ReadEndTimeOutAfterAGoodResponseKeepsTheResponse) {
  SmicBench b(SmicProfile({{"hang_after", "RD_END"}}));
  // All three bytes are stored before RD_END hangs. The call still reports a time-out, so a
  // non-zero status does not by itself mean that the response is missing.
  EXPECT_EQ(b.send({kApp, kUnknownCommand}), kStatusReadTimeout);
  EXPECT_EQ(b.length, 3u);
  EXPECT_EQ(b.stored(), (Bytes{kAppResponse, kUnknownCommand, 0xC1}));
  EXPECT_EQ(b.t.ipmi_time_out_cnt, 1u);
}

TEST(SmicTransport, UnexpectedStatusCodeRestartsTheExchange) {
  struct Case {
    const char* name;
    json bad;
    uint32_t status;
    size_t bmcRequests;
    size_t getStatusCount;
  };
  // What the restart costs depends on where it happens. Before WR_END the BMC has not received the
  // request, so it sees one in total. After WR_END or while reading it already has it, so the same
  // command reaches it twice. Three bad status codes in a row use up the three attempts.
  const Case cases[] = {
      {"after GET_STATUS", {{"after", "GET_STATUS"}}, 0, 1, 2},
      {"after WR_START", {{"after", "WR_START"}, {"status", "0xC4"}}, 0, 1, 2},
      {"after WR_END", {{"after", "WR_END"}, {"status", 0xC2}}, 0, 2, 2},
      {"while reading", {{"after", "RD_NEXT"}, {"status", 0xC3}}, 0, 2, 2},
      {"every time", {{"after", "0x40"}, {"times", 3}}, kStatusRetriesExhausted, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmicBench b(SmicProfile({{"bad_status", c.bad}}));
    b.f.machine().ports.startTrace();
    EXPECT_EQ(b.send({kApp, kUnknownCommand}), c.status);
    EXPECT_EQ(b.bmc().requests().size(), c.bmcRequests);
    size_t getStatus = 0;
    // The comparison yields 0 or 1, so the sum is the number of exchanges started.
    for (const Handover& h : b.handovers()) getStatus += h.code == GET_STATUS;
    EXPECT_EQ(getStatus, c.getStatusCount);
    if (c.status == 0) {
      EXPECT_EQ(b.stored(), (Bytes{kAppResponse, kUnknownCommand, 0xC1}));
    }
  }
}

TEST(SmicTransport, WaitsThatRunOutEndTheCallByState) {
  struct Case {
    const char* name;
    json faults;
    uint32_t status;
    uint8_t byte2;  // response byte 2 afterwards
    uint64_t elapsedMs;
  };
  // A handshake wait polls 5000 times 1 ms apart and then 10 ms more; the
  // wait for the answer polls 500 times 10 ms apart, then 10 ms more.
  const Case cases[] = {
      // the status check's BUSY wait runs out, then GET_STATUS finds no room
      {"BUSY never clears", {{"stuck_set", {"BUSY"}}}, kStatusWriteTimeout, 0xFF, 5011},
      {"never ready for a code", {{"stuck_clear", {"TX_DATA_READY"}}}, kStatusWriteTimeout, 0xFF, 5010},
      {"WR_START never taken", {{"hang_after", "WR_START"}}, kStatusWriteTimeout, 0xFF, 5010},
      {"WR_END never taken", {{"hang_after", "WR_END"}}, kStatusReadTimeout, 0xFF, 5010},
      {"request taken, never answered", {{"no_answer", true}}, kStatusReadTimeout, 0x00, 5010},
      // one 10 ms pause of the answer wait comes first
      {"RD_START never taken", {{"hang_after", "RD_START"}}, kStatusReadTimeout, 0x00, 5020},
      {"RD_NEXT never taken", {{"hang_after", "RD_NEXT"}}, kStatusReadTimeout, 0x00, 5020},
  };
  // Response byte 2 shows how far the call got: 0xFF up to the wait for WR_END to be taken, 0x00
  // once the BMC has the request. For a hang at RD_START the time is 10 ms of pause, 5000 polls of
  // 1 ms and 10 ms more, 5020 in all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmicBench b(SmicProfile(c.faults));
    // A capacity of 100 differs from the default 128, so the next check shows that a time-out
    // leaves the caller's own value in place.
    EXPECT_EQ(b.send({kApp, kUnknownCommand}, 100), c.status);
    EXPECT_EQ(b.length, 100u);
    EXPECT_EQ(b.response[2], c.byte2);
    // A time-out ends the call without another attempt; a retry that hung again would raise this
    // counter and add about five seconds.
    EXPECT_EQ(b.t.ipmi_time_out_cnt, 1u);
    EXPECT_EQ(b.f.clock().elapsedMs(), c.elapsedMs);
  }
}

TEST(SmicTransport, BadAnswersAreRetriedAtMostThreeTimes) {
  struct Case {
    const char* name;
    json faults;
    uint32_t status;
    size_t bmcRequests;
  };
  // With the capacity at 128, 120 extra bytes on top of the device ID answer no longer fit, so an
  // overlong answer is retried just as a wrong command is.
  const Case cases[] = {
      {"one wrong command", {{"wrong_command", 1}}, 0, 2},
      {"wrong command every time", {{"wrong_command", 3}}, kStatusRetriesExhausted, 3},
      {"one overlong answer", {{"extra_bytes", 120}, {"extra_bytes_answers", 1}}, 0, 2},
      {"overlong every time", {{"extra_bytes", 200}}, kStatusRetriesExhausted, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmicBench b(SmicProfile(c.faults));
    EXPECT_EQ(b.send({kApp, kGetDeviceId}), c.status);
    EXPECT_EQ(b.bmc().requests().size(), c.bmcRequests);
    // Each attempt pauses 10 ms before it looks for the answer, and 1 ms
    // before it starts over.
    size_t failedAttempts = c.status == 0 ? c.bmcRequests - 1 : 3;
    // One bad answer and then a good one take 10 * 2 + 1 = 21 ms; three bad ones take 10 * 3 + 3 =
    // 33 ms.
    EXPECT_EQ(b.f.clock().elapsedMs(), 10 * c.bmcRequests + failedAttempts);
    if (c.status == 0) {
      EXPECT_EQ(b.stored(), b.bmc().handle({kApp, kGetDeviceId}));
    } else {
      EXPECT_EQ(b.length, 128u);
    }
  }
}

TEST(SmicTransport, NothingLandsPastTheCapacity) {
  SmicBench b(SmicProfile());
  // The answer has three bytes, one more than fits, so every attempt overflows until the retries
  // run out.
  EXPECT_EQ(b.send({kApp, kUnknownCommand}, 2), kStatusRetriesExhausted);
  EXPECT_EQ(b.length, 2u);
  EXPECT_EQ(b.stored(), (Bytes{kAppResponse, kUnknownCommand}));  // the bytes read before the overflow
  EXPECT_EQ(b.response[2], 0x55);                                 // not even the 0xFF completion code
}

TEST(SmicTransport, OverflowThenTimeOutReportsTheOverflow) {
  SmicBench b(SmicProfile());
  int calls = 0;
  SmicDevice* device = &b.device();
  // The first reply carries 40 data bytes, more than the capacity of 16, which forces a second
  // attempt. That reply would fit, but the flag is held clear from inside the handler, before its
  // first byte can be read, so the second attempt times out.
  b.bmc().addCommand(0x06, 0x7D, [&](sim::BmcCore&, const uint8_t*, size_t, uint8_t) {
    // First answer too long; after that no response byte ever shows.
    if (++calls > 1) device->stuckClear |= SmicDevice::RX_DATA_READY;
    return sim::BmcReply{0, Bytes(calls == 1 ? 40 : 1, 0x11)};
  });
  // The time-out ends the call, yet the status returned is that of the earlier overflow.
  EXPECT_EQ(b.send({kApp, 0x7D}, 16), kStatusOverflow);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(b.length, 16u);
}

TEST(SmicTransport, SlowBmcIsWaitedFor) {
  SmicBench b(SmicProfile({{"latency", 200}, {"response_polls", 400}}));
  ASSERT_EQ(b.send({kApp, kGetDeviceId}), 0u);
  EXPECT_EQ(b.stored(), b.bmc().handle({kApp, kGetDeviceId}));
  // Waiting within the limits is not counted as a time-out.
  EXPECT_EQ(b.t.ipmi_time_out_cnt, 0u);
}

TEST(SmicTransport, RequestShorterThanTwoBytesIsRefused) {
  for (const Bytes& request : {Bytes{}, Bytes{kApp}}) {
    SmicBench b(SmicProfile());
    b.f.machine().ports.startTrace();
    EXPECT_EQ(b.send(request), kStatusRetriesExhausted);
    // The request is refused before any port is touched. The status equals that of three failed
    // attempts, and byte 2 is still set to 0xFF, so neither tells a caller which of the two
    // happened.
    EXPECT_TRUE(b.f.machine().ports.trace().empty());
    EXPECT_EQ(b.response[2], 0xFF);
  }
}

TEST(SmicTransport, MessageFlagNeedsSmsAtnWithoutBusy) {
  struct Case {
    json stuck;
    int expected;
  };
  // Two strings in braces make a JSON array here; an object would need inner name and value pairs.
  const Case cases[] = {{json::array(), 0}, {{"SMS_ATN"}, 1}, {{"SMS_ATN", "BUSY"}, 0}};
  for (const Case& c : cases) {
    SmicBench b(SmicProfile({{"stuck_set", c.stuck}}));
    EXPECT_EQ(smic::SmsBufferAvail(b.t), c.expected) << c.stuck;
  }
}

// PCI SMIC: the device 0x15BC:0x2530 with its ports in BAR0 of function 2.
json PciSmicProfile(const char* base, bool isaToo) {
  json profile =
      isaToo ? testing::ProfileWithInterfaces({"smic", "pci_smic"}) : testing::ProfileWithInterfaces({"pci_smic"});
  profile["interfaces"]["pci_smic"]["base"] = base;
  return profile;
}

TEST(PciSmic, FoundAtItsBarAndIsaSelectionMovesTheRegistersBack) {
  // The bench starts in KCS mode, so the PCI selection below is what moves the registers. Data,
  // control and flag sit at the base plus 0, 1 and 2.
  SmicBench b(PciSmicProfile("0xC10", true), kModeKcs);
  ::testing::internal::CaptureStdout();
  SetInterface(b.t, kModePciSmic);
  // The printed text is compared exactly, spelling included.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Detcet SMIC base address: c10\n");
  EXPECT_EQ(b.t.imbif_mode, kModePciSmic);
  EXPECT_EQ(b.t.SMIC_DATA_REGISTER, 0xC10);
  EXPECT_EQ(b.t.SMIC_CNTL_REGISTER, 0xC11);
  EXPECT_EQ(b.t.SMIC_FLAG_REGISTER, 0xC12);

  b.f.machine().ports.startTrace();
  ASSERT_EQ(b.send({kApp, kUnknownCommand}), 0u);
  // Seven codes make up this exchange: GET_STATUS, WR_START, WR_END, RD_START, two RD_NEXT and
  // RD_END.
  EXPECT_EQ(b.handovers(0xC10).size(), 7u);
  EXPECT_TRUE(b.handovers(SmicDevice::kIsaBase).empty());

  SetInterface(b.t, kModeSmic);
  EXPECT_EQ(b.t.SMIC_DATA_REGISTER, 0xCA9);
  EXPECT_EQ(b.t.SMIC_CNTL_REGISTER, 0xCAA);
  EXPECT_EQ(b.t.SMIC_FLAG_REGISTER, 0xCAB);
  // Starting again has to discard the earlier entries, or the PCI exchange above would break the
  // empty check below.
  b.f.machine().ports.startTrace();
  ASSERT_EQ(b.send({kApp, kUnknownCommand}), 0u);
  EXPECT_TRUE(b.handovers(0xC10).empty());
  EXPECT_EQ(b.handovers(SmicDevice::kIsaBase).size(), 7u);
}

TEST(PciSmic, LookupReturnsTheBarValue) {
  testing::SimFixture f(PciSmicProfile("0xD800", false));
  ::testing::internal::CaptureStdout();
  // Bit 0 of a PCI base address register marks I/O space and stays set in the result: 0xD800 comes
  // back as 0xD801. Mask it off before using the value as a port.
  EXPECT_EQ(GetSMICBaseAddr(f.sys.transport, kModePciSmic), 0xD801u);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(GetSMICBaseAddr(f.sys.transport, kModeSmic), 1u);
  EXPECT_EQ(f.sys.transport.SMIC_DATA_REGISTER, 0xCA9);
}

TEST(PciSmic, DetectedAtItsPositionWhenItIsTheOnlyInterface) {
  testing::SimFixture f(PciSmicProfile("0xD800", false));
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(init_ipmi(f.sys.transport), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Detcet SMIC base address: d800\nDetect PCI SMIC Interface\n");
  EXPECT_EQ(f.sys.transport.imbif_mode, kModePciSmic);
}

TEST(PciSmic, WithoutTheDeviceThePciPositionProbesTheIsaPortsAgain) {
  testing::SimFixture f(testing::ProfileWithInterfaces({}));
  f.machine().ports.startTrace();
  ::testing::internal::CaptureStdout();
  // The return value is 0 when an interface was found and 1 when none was.
  EXPECT_EQ(init_ipmi(f.sys.transport), 1);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Can't find PCI SMIC base address\n"), std::string::npos);
  int isaProbes = 0;
  // Counts reads of the ISA control port. One comes from the ISA SMIC's own turn, the second from
  // the PCI turn, whose failed lookup leaves the registers on the ISA ports.
  for (const PortAccess& a : f.machine().ports.trace()) isaProbes += a.kind == PortAccess::In && a.port == 0xCAA;
  EXPECT_EQ(isaProbes, 2);
  EXPECT_EQ(f.sys.transport.SMIC_CNTL_REGISTER, 0xCAA);
}

TEST(PciSmic, DeviceWithoutAnIoBaseCountsAsAbsent) {
  // The device is found, but BAR0 of function 2 holds no ports: function 2
  // is missing (reads all ones), its BAR0 is 0, or the three ports would run
  // past 0xFFFF.
  const json devices[] = {
      {{"bus", 0}, {"device", 6}, {"vendor", "0x15BC"}, {"device_id", "0x2530"}},
      {{"bus", 0}, {"device", 6}, {"function", 2}, {"vendor", "0x15BC"}, {"device_id", "0x2530"}},
      {{"bus", 0}, {"device", 6}, {"function", 2}, {"vendor", "0x15BC"}, {"device_id", "0x2530"}, {"bars", {"0xFFFF"}}},
  };
  for (const json& device : devices) {
    SCOPED_TRACE(device.dump());
    // The ISA SMIC is present so that the failed lookup has something to fall back on: mode and
    // registers stay on ISA, and the send at the end still works.
    json profile = testing::ProfileWithInterfaces({"smic"});
    profile["pci"]["devices"].push_back(device);
    SmicBench b(profile);
    ::testing::internal::CaptureStdout();
    SetInterface(b.t, kModePciSmic);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Can't find PCI SMIC base address\n");
    EXPECT_EQ(b.t.imbif_mode, kModeSmic);
    EXPECT_EQ(b.t.SMIC_DATA_REGISTER, 0xCA9);
    EXPECT_EQ(b.send({kApp, kUnknownCommand}), 0u);
  }
}

TEST(SimSmicProfile, EntriesThatCannotBeUnderstoodAreLeftOut) {
  json profile = testing::ProfileWithInterfaces({});
  profile["interfaces"]["smic"] = {{"present", "yes"}};
  profile["interfaces"]["bt"] = {{"present", true}, {"faults", {{"latency", "x"}, {"stuck_set", 5}}}};
  profile["interfaces"]["pci_smic"] = {{"present", true}, {"base", "0x10000"}};
  testing::SimFixture f(profile);
  // A "present" that is not a boolean leaves the interface out. The bad fault values of "bt" do
  // not: the device is still there, without them. The base 0x10000 lies past the 16-bit port
  // range, so the PCI lookup below returns 0.
  EXPECT_EQ(f.machine().ports.deviceAt(0xCAA), nullptr);
  EXPECT_NE(f.machine().ports.deviceAt(0xE4), nullptr);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(GetSMICBaseAddr(f.sys.transport, kModePciSmic), 0u);
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace morva
