// The program-wide state of one run, created once and handed to every
// handler and screen. A test builds a fresh one over a simulated machine.
#pragma once

#include "ipmi/ipmi.h"
#include "platform/dmi.h"
#include "platform/pci.h"
#include "platform/platform.h"
#include "transport/transport.h"
#include "ui/window.h"

namespace morva {

struct System {
  explicit System(Platform& platform)
      : platform(platform),
        dmi(platform.memory),
        pci(platform.pci),
        transport(platform.ports, platform.clock, pci),
        ipmi(transport, platform.clock),
        ui(platform.console, platform.speaker, platform.clock) {}

  Platform& platform;
  Dmi dmi;
  Pci pci;
  Transport transport;
  Ipmi ipmi;
  Toolkit ui;
};

// The signature of every command-line handler: (argument count, argument
// vector) with the program's name as word 0. The result is the exit code.
using CommandHandler = int (*)(System& sys, int argc, char** argv);

}  // namespace morva
