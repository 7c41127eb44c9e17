// The simulated machine's bus, persistent parts and state file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/pc_speaker.h"
#include "sim/machine.h"
#include "sim/profile.h"
#include "sim/state_file.h"

namespace morva::sim {
namespace {

// Checks the simulated machine from its port bus up to the state file on disk. The machine tests
// pass a JSON object to the constructor, act on the machine through its ports or clock, and read
// the result back with state(), which can then seed a second machine. Absent or broken fields in
// that JSON must fall back to defaults. The StateFile tests share a fixture with a temporary
// directory and cover creating, saving and refusing a file.
TEST(PortBus, UnclaimedPortsReadAllOnesAndIgnoreWrites) {
  PortBus bus;
  bus.outb(0x300, 0x12);
  EXPECT_EQ(bus.inb(0x300), 0xFF);
  EXPECT_EQ(bus.inl(0xCF8), 0xFFFFFFFFu);
}

TEST(PortBus, TraceRecordsEveryAccessInOrder) {
  SimMachine machine(DefaultProfile(), ClockKind::Virtual);
  machine.ports.startTrace();
  machine.ports.outb(0xCD6, 0x10);
  // The value read is kept and compared with the trace below, so the test holds whatever the
  // register contains.
  uint8_t value = machine.ports.inb(0xCD7);
  machine.ports.stopTrace();
  ASSERT_EQ(machine.ports.trace().size(), 2u);
  EXPECT_EQ(machine.ports.trace()[0], (PortAccess{PortAccess::Out, 0xCD6, 0x10}));
  EXPECT_EQ(machine.ports.trace()[1], (PortAccess{PortAccess::In, 0xCD7, value}));
}

TEST(SimMachine, SmiGateRegisterAndSpeakerSurviveInTheState) {
  nlohmann::json state;
  {
    // The inner scope destroys the first machine before the second is built, so the JSON copy
    // alone carries the values over.
    SimMachine machine(DefaultProfile(), ClockKind::Virtual);
    machine.ports.outb(0xCD6, 0x10);
    machine.ports.outb(0xCD7, 0xA6);
    PcSpeaker speaker(machine.ports);
    speaker.toneOn(700);
    state = machine.state();
  }
  SimMachine again(state, ClockKind::Virtual);
  // The register is selected again, so the check does not depend on the selected index being
  // saved.
  again.ports.outb(0xCD6, 0x10);
  EXPECT_EQ(again.ports.inb(0xCD7), 0xA6);
  EXPECT_TRUE(again.speakerDevice.sounding());
  // A PC speaker tone comes from an integer divisor of the 1193182 Hz timer, so 700 Hz is not met
  // exactly: 1193182 / 1704 is about 700.2.
  EXPECT_NEAR(again.speakerDevice.hertz(), 700, 1);
  PcSpeaker(again.ports).toneOff();
  EXPECT_FALSE(again.speakerDevice.sounding());
}

TEST(SimMachine, VirtualClockContinuesWhereTheLastRunStopped) {
  nlohmann::json profile = DefaultProfile();
  profile["virtual_time"] = 1000000;
  SimMachine machine(profile, ClockKind::Virtual);
  // 5500 ms move the clock on by five whole seconds, 1000000 to 1000005; the half second does not
  // show in now().
  machine.clock().waitMs(5500);
  EXPECT_EQ(machine.clock().now(), 1000005);
  SimMachine next(machine.state(), ClockKind::Virtual);
  EXPECT_EQ(next.clock().now(), 1000005);
}

TEST(SimMachine, MissingSectionsTakeTheirDefaults) {
  SimMachine machine(nlohmann::json::object(), ClockKind::Virtual);
  EXPECT_EQ(machine.state()["interfaces"], DefaultInterfacesProfile());
}

TEST(SimMachine, TopLevelFieldsOfTheWrongTypeReadAsTheirDefaults) {
  // Each of these used to throw while the machine was built or saved.
  const char* const kBroken[] = {
      R"({"clock": 5})",
      R"({"clock": "virtual", "virtual_time": "soon"})",
      R"({"clock": "virtual", "virtual_time": 18446744073709551615})",
      R"({"smi_gate": 7})",
      R"({"smi_gate": {"reg10": null}})",
      R"({"speaker": [1, 2]})",
      R"({"speaker": {"on": 1, "hertz": "high"}})",
  };
  for (const char* text : kBroken) {
    SCOPED_TRACE(text);
    nlohmann::json state;
    // Building and saving both run inside the guarded block, so a throw from either fails the
    // case. FromProfile lets the text choose the clock, which the "clock" entries need.
    ASSERT_NO_THROW({
      SimMachine machine(nlohmann::json::parse(text), ClockKind::FromProfile);
      EXPECT_EQ(machine.smiGate.reg(0x10), 1);
      EXPECT_FALSE(machine.speakerDevice.sounding());
      state = machine.state();
    });
    // The whole section is compared, so a broken value such as 7 or null must not be written back.
    EXPECT_EQ(state["smi_gate"], (nlohmann::json{{"reg10", 1}}));
  }
  // Starts outside the 32-bit timestamp range would overflow the clock.
  for (const char* start : {"\"soon\"", "-1", "9223372036854775807", "4294967296"}) {
    SCOPED_TRACE(start);
    // The start is spliced in as raw JSON, so the quoted "soon" becomes a string and the others
    // numbers. 4294967296 is 2^32, the first value past the range.
    SimMachine virtualClock(nlohmann::json::parse(std::string(R"({"virtual_time": )") + start + "}"),
                            ClockKind::Virtual);
    ASSERT_NE(virtualClock.virtualClock(), nullptr);
    EXPECT_EQ(virtualClock.clock().now(), 1700000000);
  }
}

TEST(SimMachine, UnknownRequestsAnswerInvalidCommand) {
  SimMachine machine(DefaultProfile(), ClockKind::Virtual);
  // The first byte holds the network function in its upper six bits and the LUN in the lower two:
  // 0x1A is function 6, LUN 2. The answer uses function 7 with the same LUN, 0x1E.
  std::vector<uint8_t> response = machine.bmc.handle({0x18 | 0x02, 0x7E});
  EXPECT_EQ(response, (std::vector<uint8_t>{0x1C | 0x02, 0x7E, 0xC1}));
}

class StateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/morva-state-XXXXXX";
    dir_ = mkdtemp(pattern);
    path_ = dir_ + "/state.json";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_, path_;
};

TEST_F(StateFileTest, MissingFileStartsFromTheDefaultProfileAndIsCreatedOnSave) {
  StateFile file;
  std::string error;
  ASSERT_TRUE(file.open(path_, error)) << error;
  EXPECT_EQ(file.document(), DefaultProfile());
  ASSERT_TRUE(file.save(file.document(), error)) << error;
  // Closing first means the second object has to get the document from disk.
  file.close();
  StateFile again;
  ASSERT_TRUE(again.open(path_, error));
  EXPECT_EQ(again.document(), DefaultProfile());
  EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
}

TEST_F(StateFileTest, DamagedFileIsReportedAndLeftAsItWas) {
  for (const char* text : {"{\"smi_gate\": ", "[1, 2]", "\xff\xfe garbage"}) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // open() reads it. Each round truncates the text of the one before.
    std::ofstream(path_) << text;
    StateFile file;
    std::string error;
    EXPECT_FALSE(file.open(path_, error)) << text;
    EXPECT_NE(error.find(path_), std::string::npos);
    std::ifstream in(path_);
    // The extra parentheses around the first iterator keep this line from being parsed as a
    // function declaration.
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, text);
  }
}

TEST_F(StateFileTest, UnreadableFileIsReported) {
  std::filesystem::create_directory(path_);  // a directory cannot be read as a file
  StateFile file;
  std::string error;
  EXPECT_FALSE(file.open(path_, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace morva::sim
