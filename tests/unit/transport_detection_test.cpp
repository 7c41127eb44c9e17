// Start-up detection of the host interface, later selection, and the pause
// that every transport's wait loop uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_pci.h"
#include "sim_fixture.h"
#include "transport/kcs.h"

namespace morva {
namespace {

using testing::ProfileWithInterfaces;
using testing::SimFixture;

// Runs start-up detection and later selection of the host interface against a simulated machine.
// Each interface case builds a fresh Machine, usually lets Detect run init_ipmi while its output
// is captured, and then compares the mode, the operations table and the port registers held in the
// Transport. Most selection tests begin with a detection because the registers it leaves behind
// are part of what SetInterface has to handle. Where an interface should work, GetDeviceId sends a
// real request through it. The last test times the retry pause on the simulation's clock.
constexpr uint16_t kPciSmicBase = 0xEC00;

// Reads 0x00 on every port it claims: present, as far as a probe can tell.
class PresentPort : public sim::PortDevice {
 public:
  uint8_t read(uint16_t) override { return 0x00; }
  void write(uint16_t, uint8_t) override {}
};

// A machine with the named KCS interfaces (real device models), probe
// answers at `probePorts`, and optionally the PCI SMIC device.
struct Machine {
  // The port numbers arrive by value because the PCI case adds one of its own before they are all
  // mapped to the same `present` object.
  Machine(std::initializer_list<const char*> kcs, std::vector<uint16_t> probePorts = {}, bool pciSmic = false)
      : f(ProfileWithInterfaces(kcs)) {
    if (pciSmic) {
      sim::SimPciFunction& fn = f.machine().pci.addFunction(0, 5, 2, 0x15BC, 0x2530);
      // Bit 0 of a PCI base address register marks an I/O range, so the register holds 0xEC01 for
      // a base of 0xEC00.
      sim::SetConfig32(fn, 0x10, kPciSmicBase | 1);
      // Detection probes the SMIC control register, which lies one above the base, so this is the
      // port that has to answer.
      probePorts.push_back(kPciSmicBase + 1);
    }
    for (uint16_t port : probePorts) f.machine().ports.map(port, &present);
  }

  // Runs `action` and returns what it printed.
  template <typename Action>
  std::string Printed(Action action) {
    ::testing::internal::CaptureStdout();
    action();
    // Pushes text still held in stdio's buffer into the capture before it is collected.
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }

  // Returns what init_ipmi returns, 0 for an interface found and 1 for none, and hands the printed
  // text back through `printed`.
  int Detect(std::string& printed) {
    int result = 0;
    printed = Printed([&] { result = init_ipmi(t()); });
    return result;
  }

  Transport& t() { return f.sys.transport; }

  // Declared before `f` so that it is destroyed after it: the machine's port map is given this
  // object's address.
  PresentPort present;
  SimFixture f;
};

// 0x18 is IPMI network function 6 shifted left by two, with logical unit 0, and 0x01 is the Get
// Device ID command. `length` goes in as the room in the response buffer; a result of 0 means the
// request was answered.
uint32_t GetDeviceId(Transport& t) {
  uint8_t request[2] = {0x18, 0x01};
  uint8_t response[64] = {};
  uint32_t length = sizeof response;
  return t.SendBmcRequest(request, 2, response, length, nullptr, 0);
}

// The order is KCS, SMIC, BT, PCI SMIC, KCS2, and the two "before" cases offer two interfaces and
// expect the earlier one. The PCI search comes fourth, so its message also precedes a KCS2 result.
TEST(InitIpmi, SelectsTheFirstInterfaceThatAnswersInTheFixedOrder) {
  struct Case {
    const char* what;
    std::initializer_list<const char*> kcs;
    std::vector<uint16_t> probePorts;
    bool pciSmic;
    int result;
    uint8_t mode;
    const char* printed;
  };
  const Case cases[] = {
      {"KCS", {"kcs"}, {}, false, 0, kModeKcs, "Detect KCS Interface\n"},
      {"SMIC", {}, {0xCAA}, false, 0, kModeSmic, "Detect SMIC Interface\n"},
      {"BT", {}, {0xE4}, false, 0, kModeBt, "Detect BT Interface\n"},
      {"PCI SMIC", {}, {}, true, 0, kModePciSmic, "Detcet SMIC base address: ec00\nDetect PCI SMIC Interface\n"},
      {"KCS2", {"kcs2"}, {}, false, 0, kModeKcs2, "Can't find PCI SMIC base address\nDetect KCS2 Interface\n"},
      {"KCS before KCS2", {"kcs", "kcs2"}, {}, false, 0, kModeKcs, "Detect KCS Interface\n"},
      {"BT before KCS2", {"kcs2"}, {0xE4}, false, 0, kModeBt, "Detect BT Interface\n"},
      {"nothing", {}, {}, false, 1, 0, "Can't find PCI SMIC base address\nCan't find SMIC/KCS/BT inteface for IPMI\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m(c.kcs, c.probePorts, c.pciSmic);
    std::string printed;
    EXPECT_EQ(m.Detect(printed), c.result);
    EXPECT_EQ(printed, c.printed);
    Transport& t = m.t();
    // The KCS2 step moves the KCS registers to the second set of ports before it probes, and a
    // failed probe leaves them there. The case with nothing found therefore expects 0xCAC and
    // 0xCA8 as well.
    bool reachedKcs2 = c.mode == kModeKcs2 || c.result == 1;
    EXPECT_EQ(t.KCS_STATUS_REGISTER, reachedKcs2 ? 0xCAC : 0xCA3);
    EXPECT_EQ(t.KCS_DATAIN_REGISTER, reachedKcs2 ? 0xCA8 : 0xCA2);
    if (c.result != 0) continue;
    EXPECT_EQ(t.imbif_mode, c.mode);
    EXPECT_EQ(t.ImbIf, ImbInterfaces[c.mode]);
    EXPECT_EQ(t.SMIC_CNTL_REGISTER, c.pciSmic ? kPciSmicBase + 1 : 0xCAA);
  }
}

// The same with the simulated machine's own interface models: detection
// finds each, and the first request through it is answered.
TEST(InitIpmi, FindsEachSimulatedInterfaceAndTalksThroughIt) {
  struct Case {
    const char* name;
    uint8_t mode;
    const char* printed;
  };
  const Case cases[] = {
      {"kcs", kModeKcs, "Detect KCS Interface\n"},
      {"smic", kModeSmic, "Detect SMIC Interface\n"},
      {"bt", kModeBt, "Detect BT Interface\n"},
      {"pci_smic", kModePciSmic, "Detcet SMIC base address: d800\nDetect PCI SMIC Interface\n"},
      {"kcs2", kModeKcs2, "Can't find PCI SMIC base address\nDetect KCS2 Interface\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m({c.name});
    std::string printed;
    ASSERT_EQ(m.Detect(printed), 0);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(m.t().imbif_mode, c.mode);
    EXPECT_EQ(GetDeviceId(m.t()), 0u);
    // A count of 1 shows that detection itself sent no request and that the one from GetDeviceId
    // arrived once.
    EXPECT_EQ(m.f.machine().bmc.requests().size(), 1u);
  }
}

TEST(InitIpmi, ProbesReadOnePortEachAndSendNothing) {
  Machine m({});
  m.f.machine().ports.startTrace();
  std::string printed;
  ASSERT_EQ(m.Detect(printed), 1);
  using A = sim::PortAccess;
  // KCS, SMIC, BT, PCI SMIC (no device: the ISA SMIC again), KCS2.
  const std::vector<A> expected = {
      {A::In, 0xCA3, 0xFF}, {A::In, 0xCAA, 0xFF}, {A::In, 0xE4, 0xFF}, {A::In, 0xCAA, 0xFF}, {A::In, 0xCAC, 0xFF}};
  // Comparing the whole trace rules out writes, repeated reads and a changed order in one step.
  // 0xFF is what a port with nothing mapped to it reads as.
  EXPECT_EQ(m.f.machine().ports.trace(), expected);
  EXPECT_TRUE(m.f.machine().bmc.requests().empty());
}

TEST(InitIpmi, NothingFoundLeavesNoInterfaceToSendThrough) {
  Machine m({});
  std::string printed;
  ASSERT_EQ(m.Detect(printed), 1);
  m.f.machine().ports.startTrace();
  uint8_t request[2] = {0x18, 0x01};
  uint8_t response[8] = {};
  uint32_t length = sizeof response;
  // To the caller this looks like a write time-out: byte 2 of the response becomes 0xFF, the
  // length stays at the 8 passed in, and no port is touched.
  EXPECT_EQ(m.t().SendBmcRequest(request, 2, response, length, nullptr, 0), kStatusWriteTimeout);
  EXPECT_EQ(response[2], 0xFF);
  EXPECT_EQ(length, 8u);
  EXPECT_TRUE(m.f.machine().ports.trace().empty());
}

// Choosing KCS here changes the mode but not the registers. This machine has just the second
// interface, so a move to the ports at 0xCA2 would leave the request unanswered.
TEST(SetInterface, KcsAfterKcs2DetectionKeepsTheSecondPorts) {
  Machine m({"kcs2"});
  std::string printed;
  ASSERT_EQ(m.Detect(printed), 0);
  Transport& t = m.t();
  EXPECT_EQ(m.Printed([&] { SetInterface(t, kModeKcs); }), "");
  EXPECT_EQ(t.imbif_mode, kModeKcs);
  EXPECT_EQ(t.ImbIf, ImbInterfaces[kModeKcs]);
  EXPECT_EQ(t.KCS_BASE, 0xCA8);
  EXPECT_EQ(t.KCS_DATAOUT_REGISTER, 0xCA8);
  EXPECT_EQ(t.KCS_COMMAND_REGISTER, 0xCAC);
  m.f.machine().ports.startTrace();
  EXPECT_EQ(GetDeviceId(t), 0u);
  for (const sim::PortAccess& a : m.f.machine().ports.trace())
    EXPECT_TRUE(a.port == 0xCA8 || a.port == 0xCAC) << std::hex << a.port;
}

// KCS and KCS2 share one operations table and differ in their registers, which is why each case
// names a status port: 0xCAC goes with base 0xCA8, and 0xCA3 with 0xCA2. The numbers 5 and -1 end
// on KCS without a message.
TEST(SetInterface, SelectsByNumber) {
  struct Case {
    int n;
    uint8_t mode;
    const ImbInterface* ops;
    uint16_t kcsStatus;
  };
  const Case cases[] = {
      {kModeKcs, kModeKcs, &KcsImbIf, 0xCA3}, {kModeSmic, kModeSmic, &SmicImbIf, 0xCA3},
      {kModeBt, kModeBt, &BtImbIf, 0xCA3},    {kModeKcs2, kModeKcs2, &KcsImbIf, 0xCAC},
      {5, kModeKcs, &KcsImbIf, 0xCA3},        {-1, kModeKcs, &KcsImbIf, 0xCA3},  // not interfaces
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Machine m({"kcs"});
    std::string printed;
    ASSERT_EQ(m.Detect(printed), 0);
    Transport& t = m.t();
    EXPECT_EQ(m.Printed([&] { SetInterface(t, c.n); }), "");
    EXPECT_EQ(t.imbif_mode, c.mode);
    EXPECT_EQ(t.ImbIf, c.ops);
    EXPECT_EQ(t.KCS_STATUS_REGISTER, c.kcsStatus);
    EXPECT_EQ(t.KCS_BASE, c.kcsStatus == 0xCAC ? 0xCA8 : 0xCA2);
  }
}

TEST(SetInterface, InterfaceInUseIsLeftAlone) {
  {
    Machine m({}, {}, true);
    std::string printed;
    ASSERT_EQ(m.Detect(printed), 0);
    ASSERT_EQ(m.t().imbif_mode, kModePciSmic);
    // An unchanged count of configuration reads shows that selecting the current interface does
    // not search the PCI bus again.
    uint64_t pciReads = m.f.machine().pci.reads();
    EXPECT_EQ(m.Printed([&] { SetInterface(m.t(), kModePciSmic); }), "");
    EXPECT_EQ(m.f.machine().pci.reads(), pciReads);
    EXPECT_EQ(m.t().SMIC_DATA_REGISTER, kPciSmicBase);
  }
  {
    Machine m({"kcs2"});
    // Selects KCS2 without a detection before it; the planted base then shows whether the repeated
    // call writes the registers.
    SetInterface(m.t(), kModeKcs2);
    m.t().KCS_BASE = 0x1234;  // a register no selection would write
    SetInterface(m.t(), kModeKcs2);
    EXPECT_EQ(m.t().KCS_BASE, 0x1234);
  }
}

// A failed search must leave the mode, the operations table and the SMIC registers untouched, so
// that the next request still goes out through KCS.
TEST(SetInterface, PciSmicWithoutTheDeviceKeepsThePreviousInterface) {
  Machine m({"kcs"});
  std::string printed;
  ASSERT_EQ(m.Detect(printed), 0);
  Transport& t = m.t();
  EXPECT_EQ(m.Printed([&] { SetInterface(t, kModePciSmic); }), "Can't find PCI SMIC base address\n");
  EXPECT_EQ(t.imbif_mode, kModeKcs);
  EXPECT_EQ(t.ImbIf, ImbInterfaces[kModeKcs]);
  EXPECT_EQ(t.SMIC_DATA_REGISTER, 0xCA9);
  EXPECT_EQ(GetDeviceId(t), 0u);
  // Choosing the previous interface again changes nothing and it still works.
  EXPECT_EQ(m.Printed([&] { SetInterface(t, kModeKcs); }), "");
  EXPECT_EQ(GetDeviceId(t), 0u);
}

TEST(SetInterface, SmicAfterPciSmicReturnsToTheIsaPorts) {
  Machine m({}, {}, true);
  std::string printed;
  ASSERT_EQ(m.Detect(printed), 0);
  // Detection has moved the SMIC registers to 0xEC00 and up. Unless the ISA values are written
  // back, SMIC mode would go on using the PCI device's ports.
  ASSERT_EQ(m.t().SMIC_FLAG_REGISTER, kPciSmicBase + 2);
  EXPECT_EQ(m.Printed([&] { SetInterface(m.t(), kModeSmic); }), "");
  EXPECT_EQ(m.t().imbif_mode, kModeSmic);
  EXPECT_EQ(m.t().SMIC_DATA_REGISTER, 0xCA9);
  EXPECT_EQ(m.t().SMIC_CNTL_REGISTER, 0xCAA);
  EXPECT_EQ(m.t().SMIC_FLAG_REGISTER, 0xCAB);
}

// A count of 0xFFFFFFFF asks for a plain pause of limit / 1000 whole milliseconds: 10000 waits 10
// ms and 999 waits none. For other counts, one below the limit waits 1 ms, and one at or above it
// waits 10 ms and sets the time-out flag, so 4999 of 5000 is still in time and 5000 is not.
TEST(DelayRetryFunc, PausesAndCountsTimeOuts) {
  struct Case {
    uint32_t count;
    uint32_t limit;
    uint64_t waitedMs;
    uint8_t flag;
  };
  const Case cases[] = {
      {0xFFFFFFFF, 1000, 1, 0}, {0xFFFFFFFF, 999, 0, 0}, {0xFFFFFFFF, 10000, 10, 0}, {0, 5000, 1, 0},
      {4999, 5000, 1, 0},       {5000, 5000, 10, 1},     {9000, 5000, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << "/" << c.limit);
    SimFixture f;
    Transport& t = f.sys.transport;
    // Starting at 41 shows that a time-out adds one to the total and that a plain pause leaves it
    // alone.
    t.ipmi_time_out_cnt = 41;
    DelayRetryFunc(t, c.count, c.limit, nullptr);
    EXPECT_EQ(f.clock().elapsedMs(), c.waitedMs);
    EXPECT_EQ(ImbReqTimedOut(t, nullptr), c.flag);
    EXPECT_EQ(t.ipmi_time_out_cnt, 41u + c.flag);
  }
}

}  // namespace
}  // namespace morva
