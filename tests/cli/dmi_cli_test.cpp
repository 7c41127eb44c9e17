// Board identification as the built binary shows it, and the exit codes of
// the SMBIOS mapping failures with SMI gating turned back on.
#include <gtest/gtest.h>

#include "cli/cli_harness.h"
#include "sim/profile.h"

namespace morva::testing {
namespace {

// Merges the given keys into the smbios section of the default profile. The merge is shallow: a
// key that is given replaces the whole value under it, and the keys left out keep their defaults.
nlohmann::json WithSmbios(const nlohmann::json& changes) {
  nlohmann::json profile = sim::DefaultProfile();
  profile["smbios"].update(changes);
  profile["smi_gate"]["reg10"] = 0x10;  // bit 0 clear before the run
  return profile;
}

TEST(DmiCli, MappingFailureEndsTheRunWithItsCodeAndSmiGatingOn) {
  struct Case {
    const char* failure;
    int code;
    const char* message;
  } cases[] = {{"mapping", 1, "Physical address mapping to linear address fail !!\n"},
               {"descriptor_alloc", 2, "Allocate new LDT descriptor fail !!\n"},
               {"descriptor_set", 3, "Set new LDT descriptor fail !!\n"}};
  for (const Case& c : cases) {
    // A table above 1 MB has to be mapped before it can be read, and that step is what map_failure
    // makes fail.
    CliMachine machine(WithSmbios({{"location", "above"}, {"map_failure", c.failure}}));
    CliResult r = machine.run({"-release_date"});
    EXPECT_EQ(r.exitCode, c.code) << c.failure;
    // Comparing the whole output also shows that no board line came before the message.
    EXPECT_EQ(r.out, c.message);
    // 0x10 with bit 0 set gives 0x11, so the other bits of the register must come through
    // unchanged.
    EXPECT_EQ(machine.state()["smi_gate"]["reg10"], 0x11) << c.failure;
  }
}

TEST(DmiCli, ReleaseDateExitCode) {
  struct Case {
    nlohmann::json smbios;
    int code;
  } cases[] = {{{{"release_date", "05/17/2009"}}, 1},
               {{{"release_date", "05/18/2009"}}, 0},
               {{{"release_date", "05/18/2009"}, {"location", "above"}}, 0},
               {{{"release_date", "05/18/2009"}, {"location", "none"}}, 1}};
  // The exit code turns from 1 to 0 at 05/18/2009, wherever the table lies. Without an entry point
  // there is no date to read, which counts as too old.
  for (const Case& c : cases) {
    CliMachine machine(WithSmbios(c.smbios));
    CliResult r = machine.run({"-release_date"});
    EXPECT_EQ(r.exitCode, c.code) << c.smbios.dump();
    EXPECT_EQ(machine.smiBit(), 1);
  }
}

TEST(DmiCli, BoardLineKeepsTrailingBlanks) {
  CliMachine machine(WithSmbios({{"baseboard_product", "LRMW-F37 Series  "}}));
  CliResult r = machine.run({"-release_date"});
  // A search that may only match at position 0 is a test for a prefix.
  EXPECT_EQ(r.out.rfind("Detect MotherBoard    -> (LRMW-F37 Series  )\n", 0), 0u) << r.out;

  CliMachine none(WithSmbios({{"location", "none"}}));
  r = none.run({"-release_date"});
  EXPECT_EQ(r.out.rfind("Can't find DMI Data\n\n", 0), 0u) << r.out;
}

}  // namespace
}  // namespace morva::testing
