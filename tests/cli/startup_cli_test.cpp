// Start-up and the way out of the real binary on the simulated server.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "cli/cli_harness.h"
#include "sim/profile.h"

namespace morva::testing {
namespace {

// Starts from the default profile, marks each interface absent and then only the named ones
// present. The order matters, because clearing last would undo the choice. An empty list gives a
// machine without any interface.
nlohmann::json ProfileWith(std::initializer_list<const char*> interfaces) {
  nlohmann::json profile = sim::DefaultProfile();
  for (auto& [name, entry] : profile["interfaces"].items()) entry["present"] = false;
  for (const char* name : interfaces) profile["interfaces"][name]["present"] = true;
  return profile;
}

// The output begins with the board line, closed by start-up.
bool StartsWithBoardLine(const std::string& out) {
  // The first newline of the output must be the one right after the first closing parenthesis.
  // That keeps the board text on a single line with nothing printed between it and the line end.
  size_t end = out.find(")\n");
  return out.rfind("Detect MotherBoard    -> (", 0) == 0 && end != std::string::npos && out.find('\n') == end + 1;
}

TEST(Startup, FreshStateFileShowsBoardAndInterfaceAndLeavesSmiGatingOn) {
  CliMachine machine;  // no state file yet: the default profile
  CliResult r = machine.run({"-release_date"});
  EXPECT_TRUE(StartsWithBoardLine(r.out)) << r.out;
  EXPECT_NE(r.out.find(")\nDetect KCS Interface\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.exitCode, 1);  // the default firmware is dated 04/15/2008
  EXPECT_EQ(machine.smiBit(), 1);
}

TEST(Startup, SmiGatingIsSetAgainWhateverItWasBefore) {
  nlohmann::json profile = sim::DefaultProfile();
  // 0xA4 has bit 0 clear and several others set. Only bit 0 may change, which makes 0xA5.
  profile["smi_gate"]["reg10"] = 0xA4;
  CliMachine machine(profile);
  machine.run({"-h"});
  EXPECT_EQ(machine.state()["smi_gate"]["reg10"], 0xA5);
}

TEST(Startup, WithoutAnInterfaceNothingElseRuns) {
  // Help, an unknown option and no words at all would each go a different way later on. The same
  // result for the three shows that the interface check comes before the words are acted on.
  for (std::vector<std::string> words : std::vector<std::vector<std::string>>{{"-h"}, {"-nonsense"}, {}}) {
    CliMachine machine(ProfileWith({}));
    CliResult r = machine.run(words);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(StartsWithBoardLine(r.out));
    EXPECT_NE(r.out.find("Can't find SMIC/KCS/BT inteface for IPMI\n"), std::string::npos) << r.out;
    // Even -h must not reach the help text.
    EXPECT_EQ(r.out.find("Usage:"), std::string::npos);
    EXPECT_EQ(machine.smiBit(), 1);
  }
}

TEST(Startup, UnknownOptionPrintsHelpAndEndsWith100) {
  CliMachine machine;
  CliResult r = machine.run({"-nonsense"}, "\x1b");
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_NE(r.out.find("Usage:\n"), std::string::npos);
  EXPECT_EQ(machine.smiBit(), 1);
}

TEST(Startup, HelpPageBreakReadsStandardInput) {
  CliMachine machine;
  CliResult esc = machine.run({"-h"}, "\x1b");
  EXPECT_EQ(esc.out.find("MORVA -sel -clear"), std::string::npos);
  // A down arrow arrives as three bytes that begin with the same Esc as the key that quits. The
  // program has to look at what follows the Esc to tell them apart.
  CliResult arrow = machine.run({"-h"}, "\x1b[B");
  EXPECT_NE(arrow.out.find("MORVA -sel -clear"), std::string::npos);
  CliResult none = machine.run({"-h"});  // no input at all: the whole text
  EXPECT_NE(none.out.find("MORVA -sel -clear"), std::string::npos);
  EXPECT_EQ(none.exitCode, 0);
}

TEST(Startup, SignalWhileWaitingEndsTheRunWithSmiGatingOnAndTheStateSaved) {
  for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    nlohmann::json profile = sim::DefaultProfile();
    // Bit 0 starts clear, so finding it set afterwards shows that the run both set it and saved
    // the state.
    profile["smi_gate"]["reg10"] = 0;
    CliMachine machine(profile);
    // The harness keeps the write end of the pipe open, so the read at the prompt never sees an
    // end of input and only the signal can finish the run.
    CliResult r = machine.runAndSignal({"-h"}, signo, 300);  // waits at the page prompt
    // The harness reports 128 + signal both for an exit with that code and for a death by the
    // signal, for example 130 for SIGINT. The state file checked next is what shows that the
    // cleanup ran.
    EXPECT_EQ(r.exitCode, 128 + signo);
    EXPECT_EQ(machine.smiBit(), 1) << signo;
  }
}

TEST(Startup, DamagedStateFileIsReportedAndKept) {
  CliMachine machine;
  // Written directly, since writeState can only produce valid JSON. The temporary stream closes at
  // the end of the statement, before the run opens the file.
  std::ofstream(machine.statePath()) << "{ not json";
  CliResult r = machine.run({"-h"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(machine.statePath()), std::string::npos);
  // One newline means a single line of error text.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  std::ifstream in(machine.statePath());
  // The file must be left byte for byte as it was, so that its owner can still repair it.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "{ not json");
}

TEST(Startup, MenuWithoutATerminalSaysWhatItNeedsAndEndsWith1) {
  CliMachine machine;
  // Standard input is an empty file here and the harness removes TERM, so the menu has no terminal
  // to work with. The interface line below shows that start-up itself went through.
  CliResult r = machine.run({});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Detect KCS Interface\n"), std::string::npos);
  EXPECT_EQ(machine.smiBit(), 1);
}

}  // namespace
}  // namespace morva::testing
