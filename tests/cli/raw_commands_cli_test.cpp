// The raw-command options of the real binary on the simulated server: what
// they print after start-up, their exit codes, and what they leave in the
// state file for the next run.
#include <gtest/gtest.h>

#include "cli/cli_harness.h"
#include "sim/profile.h"

namespace morva::testing {
namespace {

// The output after the start-up lines (board and interface).
std::string AfterStartup(const std::string& out) {
  // The marker is 21 characters long with its newline. When it is missing the whole output comes
  // back, so a failed comparison shows what was printed instead.
  size_t at = out.find("Detect KCS Interface\n");
  return at == std::string::npos ? out : out.substr(at + 21);
}

TEST(RawCommandsCli, KcsAppGetDeviceId) {
  CliMachine machine;
  CliResult r = machine.run({"-kcs", "app", "01"});
  EXPECT_EQ(r.exitCode, 0);
  // 18 is NetFn 0x06 shifted past the two LUN bits, and the answer carries 0x07 the same way as
  // 1C. The layout is part of the check, down to the blank that ends each dump line.
  EXPECT_EQ(AfterStartup(r.out),
            "KCS base = 0xca2, 0xca3\n"
            "Request  Buf => 18 01 \n"
            "Response Buf => 1C 01 00\n"
            "                20 81 01 40 51 BF 0B 0F-00 27 00 \n");
}

TEST(RawCommandsCli, FirmwareVersionExitCode) {
  nlohmann::json older = sim::DefaultProfile();
  older["bmc"]["device"]["firmware_minor"] = 0x3F;
  struct Case {
    nlohmann::json profile;
    int exitCode;
  } cases[] = {{nullptr, 0}, {older, 2}};
  // The null profile writes no state file, so that run starts from the built-in default and ends
  // with 0. Lowering the minor version alone turns the exit code into 2.
  for (const Case& c : cases) {
    CliMachine machine(c.profile);
    CliResult r = machine.run({"-kcs", "ver"});
    EXPECT_EQ(r.exitCode, c.exitCode);
    // The request line is 23 characters with its newline; what follows it is left unchecked.
    EXPECT_EQ(AfterStartup(r.out).substr(0, 23), "Request  Buf => 18 01 \n");
  }
}

TEST(RawCommandsCli, I2cReadWithTooFewWordsPrintsTheHelp) {
  CliMachine machine;
  // The Esc on standard input leaves the help at its page break.
  CliResult r = machine.run({"-i2c_read", "00", "a0"}, "\x1b");
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_NE(r.out.find("Usage:\n"), std::string::npos);
  // The words are counted before anything is sent, so no request dump may appear.
  EXPECT_EQ(r.out.find("Request  Buf"), std::string::npos);
}

TEST(RawCommandsCli, AnI2cWriteIsThereInTheNextRun) {
  CliMachine machine;
  CliResult w = machine.run({"-i2c_write", "01", "5c", "10", "7f"});
  EXPECT_EQ(w.exitCode, 0);
  // A second process on the same machine object: the only link between the two runs is the state
  // file. The 7F written above comes back as the last response byte.
  CliResult r = machine.run({"-i2c_read", "01", "5c", "10"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(AfterStartup(r.out), "Request  Buf => C0 03 03 5C 10 \nResponse Buf => C4 03 00 7F \n");
}

TEST(RawCommandsCli, TheAlarmOutlivesTheRunUntilBeepOff) {
  CliMachine machine;
  CliResult on = machine.run({"-beep"});
  EXPECT_EQ(on.exitCode, 0);
  EXPECT_EQ(machine.state()["speaker"]["on"], true);
  EXPECT_EQ(machine.state()["speaker"]["hertz"], 700);
  // An unrelated command loads and saves the state in between and must not silence the speaker.
  CliResult other = machine.run({"-kcs", "app", "01"});
  EXPECT_EQ(other.exitCode, 0);
  EXPECT_EQ(machine.state()["speaker"]["on"], true);
  CliResult off = machine.run({"-beep", "off"});
  EXPECT_EQ(off.exitCode, 0);
  EXPECT_EQ(machine.state()["speaker"]["on"], false);
}

}  // namespace
}  // namespace morva::testing
