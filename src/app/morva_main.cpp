#include "app/morva_main.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "app/test.h"
#include "platform/process.h"
#include "platform/smi.h"
#include "ui/menu.h"

namespace morva {

void ForceUtc() {
  setenv("TZ", "GMT", 1);
  tzset();
}

int RunMorva(System& sys, int argc, char** argv) {
  PortIo& ports = sys.platform.ports;
  disable_smi(ports);
  // From here on every way out, an exit inside a handler or a signal
  // included, turns SMI gating back on exactly once.
  AddExitHook([&ports] { enable_smi(ports); });

  sys.dmi.DetectMotherBoard();
  std::printf("\n");
  if (init_ipmi(sys.transport) == 1) {
    RunExitHooks();
    return 1;
  }
  ForceUtc();
  std::fflush(stdout);

  int result = argc == 1 ? RunMenuFrontEnd(sys) : test_main(sys, argc, argv);
  std::fflush(stdout);
  RunExitHooks();
  return result;
}

}  // namespace morva
