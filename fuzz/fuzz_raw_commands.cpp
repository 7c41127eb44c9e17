// The raw-command handlers and the option dispatcher with argument vectors
// from the input: up to 200 words, each a word the handlers know or any
// bytes (empty, long, unprintable), over a fresh simulated machine whose
// interfaces have been detected. The handlers must stay inside reqBuffer,
// respBuffer and their words, answer with one of their exit codes and keep
// the transport selection consistent.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/test.h"
#include "fuzz_input.h"
#include "ipmi/raw_commands.h"
#include "unit/sim_fixture.h"

using namespace morva;
using morva::fuzz::Check;
using morva::fuzz::FuzzInput;

namespace {

constexpr const char* kWords[] = {
    "-kcs",
    "-kcs2",
    "-smic",
    "-bt",
    "-pci_smic",
    "-kcs_mailbox",
    "-pci_mailbox",
    "ver",
    "app",
    "oem",
    "oem2",
    "oem3",
    "chassis",
    "bridge",
    "sensor",
    "event",
    "storage",
    "firmware",
    "transport",
    "01",
    "00",
    "ff",
    "FF",
    "x",
    "xx",
    "",
    "0",
    "40",
    "43",
    "2d",
    "-h",
    "?",
    "-beep",
    "-BEEP",
    "off",
    "-i2c_read",
    "-i2c_write",
    "-release_date",
    "-sel",
    "-clear",
    "-fru",
    "-view",
    "-tco",
    "enable",
    "_@#",
    "zz",
};

using Handler = int (*)(System&, int, char**);
constexpr Handler kHandlers[] = {IpmiCommand, FirmwareVersion, IpmiMailBoxCommand, ReadOEMI2C,
                                 WriteOEMI2C, test_main,       test_main};

const nlohmann::json& Profile(bool everyInterface) {
  static const nlohmann::json kDefault = sim::DefaultProfile();
  static const nlohmann::json kAll = testing::ProfileWithInterfaces({"kcs", "kcs2", "smic", "bt", "pci_smic"});
  return everyInterface ? kAll : kDefault;
}

int Silent(System& sys, int argc, char** argv) {
  return IpmiCommand1(sys, argc, argv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  morva::fuzz::SilenceStdout();
  FuzzInput in(data, size);

  testing::SimFixture f(Profile(in.flag()));
  if (init_ipmi(f.sys.transport) != 0) return 0;
  if (in.flag()) f.keys().pushKey(in.byte());  // the help's page break

  const uint32_t choice = in.range(0, 7);
  Handler handler = choice == 7 ? Silent : kHandlers[choice];

  std::vector<std::string> words{"MORVA"};
  const uint32_t count = in.range(0, 200);
  for (uint32_t i = 0; i < count; ++i) {
    switch (in.range(0, 3)) {
      case 0:  // a word of the option table
        words.push_back(command_line[in.range(0, command_line_len - 1)].word[in.range(0, 1)]);
        break;
      case 1:
        words.push_back(in.pick(kWords));
        break;
      default:
        words.push_back(in.word(300));
        break;
    }
  }
  // The vector as main gets it: the words' own storage, a null at the end.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int result = handler(f.sys, static_cast<int>(words.size()), argv.data());
  Check(result == 0 || result == 1 || result == 2 || result == 100, "unexpected exit code");
  const Transport& t = f.sys.transport;
  Check(t.imbif_mode < kInterfaceCount && t.ImbIf == ImbInterfaces[t.imbif_mode], "selection inconsistent");
  return 0;
}
