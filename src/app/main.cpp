// morva: host-side utility for the server's baseboard management controller.
#include <memory>

#include "app/morva_main.h"
#include "app/platform_setup.h"
#include "app/system.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  morva::InstallTerminationHandlers();
  // Declared before sys, so destroyed after it: sys keeps a reference to this platform.
  std::unique_ptr<morva::RunPlatform> run = morva::CreateRunPlatform();
  if (!run) return 1;
  auto sys = std::make_unique<morva::System>(run->platform());
  int result = morva::RunMorva(*sys, argc, argv);
  // The simulated platform's hook uses its object, so hooks must run before run is destroyed.
  morva::RunExitHooks();
  return result;
}
