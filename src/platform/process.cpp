/*
 * Keeps a list of exit hooks and ends the process through them. The signal handler only stores the
 * number in g_signal; CheckTermination(), called from ordinary code, turns it into ProcessExit(),
 * which runs the hooks before std::exit().
 */
#include "platform/process.h"

#include <csignal>
#include <cstdlib>
#include <utility>
#include <vector>

namespace morva {
namespace {

struct Hook {
  int id;
  std::function<void()> run;
};

std::vector<Hook>& Hooks() {
  static std::vector<Hook> hooks;
  return hooks;
}

int g_nextHookId = 1;
volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnTerminationSignal(int signo) {
  g_signal = signo;
}

}  // namespace

int AddExitHook(std::function<void()> hook) {
  int id = g_nextHookId++;
  Hooks().push_back({id, std::move(hook)});
  return id;
}

void RemoveExitHook(int id) {
  auto& hooks = Hooks();
  for (auto it = hooks.begin(); it != hooks.end(); ++it) {
    if (it->id == id) {
      hooks.erase(it);
      return;
    }
  }
}

void RunExitHooks() {
  auto& hooks = Hooks();
  while (!hooks.empty()) {
    // Taken off the list before it runs, so a hook that calls RemoveExitHook() or ProcessExit() is
    // not run again.
    Hook hook = std::move(hooks.back());
    hooks.pop_back();
    hook.run();
  }
}

void ProcessExit(int code) {
  RunExitHooks();
  std::exit(code);
}

void InstallTerminationHandlers() {
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signo, &action, nullptr);
}

bool TerminationRequested() {
  return g_signal != 0;
}

void CheckTermination() {
  // SIGTERM, number 15, ends the process with 143.
  if (g_signal != 0) ProcessExit(128 + g_signal);
}

}  // namespace morva
