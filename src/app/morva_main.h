// Program entry over an assembled system: SMI gating off, board
// identification, interface detection, UTC for all calendar conversions,
// then one front end; SMI gating back on whichever way the run ends.
#pragma once

#include "app/system.h"

namespace morva {

int RunMorva(System& sys, int argc, char** argv);

// Makes every later calendar conversion treat times as UTC.
void ForceUtc();

}  // namespace morva
