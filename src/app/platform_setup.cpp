/*
 * Builds the devices for one run and hands them out as a single Platform. The environment decides
 * between the two implementations; the simulated one opens and locks its state file first, and
 * registers an exit hook that writes the machine's state back. That hook holds a plain pointer to
 * the object, which therefore has to outlive the hooks.
 */
#include "app/platform_setup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/dev_mem.h"
#include "platform/linux/line_keyboard.h"
#include "platform/linux/linux_ports.h"
#include "platform/linux/sysfs_pci.h"
#include "platform/linux/terminal_console.h"
#include "platform/linux/wall_clock.h"
#include "platform/pc_speaker.h"
#include "platform/process.h"
#include "sim/sim_platform.h"
#include "sim/state_file.h"

namespace morva {
namespace {

class RealPlatform : public RunPlatform {
 public:
  RealPlatform()
      : speaker_(ports_), console_(keyboard_), platform_{ports_, pci_, memory_, speaker_, clock_, console_} {}
  Platform& platform() override { return platform_; }

 private:
  // Members are built in this order: ports_ must precede speaker_, keyboard_ must precede
  // console_, and platform_ comes last because it is made from the others.
  linux_backend::LinuxPorts ports_;
  linux_backend::SysfsPciBios pci_;
  linux_backend::DevMem memory_;
  PcSpeaker speaker_;
  linux_backend::WallClock clock_;
  linux_backend::LineKeyboard keyboard_;
  linux_backend::TerminalConsole console_;
  Platform platform_;
};

class SimulatedPlatform : public RunPlatform {
 public:
  SimulatedPlatform(std::unique_ptr<sim::StateFile> file)
      : file_(std::move(file)), console_(keyboard_), sim_(file_->document(), console_) {
    // Written back last, after SMI gating and the terminal are restored.
    AddExitHook([this] { save(); });
  }
  Platform& platform() override { return sim_.platform; }

 private:
  void save() {
    std::string error;
    // A failed save is only reported, and the run's exit code stays as it was. The lock is
    // released after the write, so a waiting run reads the new state.
    if (!file_->save(sim_.machine.state(), error)) std::fprintf(stderr, "morva: %s\n", error.c_str());
    file_->close();
  }

  // Stays first, because the initializer of sim_ reads the document through it after the
  // constructor's parameter has been moved from.
  std::unique_ptr<sim::StateFile> file_;
  linux_backend::LineKeyboard keyboard_;
  linux_backend::TerminalConsole console_;
  sim::SimPlatform sim_;
};

}  // namespace

std::unique_ptr<RunPlatform> CreateRunPlatform() {
  const char* statePath = std::getenv("MORVA_SIM");
  if (statePath == nullptr || *statePath == '\0') return std::make_unique<RealPlatform>();
  auto file = std::make_unique<sim::StateFile>();
  std::string error;
  if (!file->open(statePath, error)) {
    std::fprintf(stderr, "morva: %s\n", error.c_str());
    return nullptr;
  }
  return std::make_unique<SimulatedPlatform>(std::move(file));
}

}  // namespace morva
