// Leaving the program. Every way out (a normal return from main, an exit
// requested inside a handler, SIGINT/SIGTERM/SIGHUP) runs the registered exit
// hooks once, newest first: SMI gating back on, terminal restored, the
// simulated machine saved.
#pragma once

#include <functional>

namespace morva {

// Registers a hook; returns its id so a scope can remove it again.
int AddExitHook(std::function<void()> hook);
void RemoveExitHook(int id);

// Runs the exit hooks that have not run yet. Safe to call more than once.
void RunExitHooks();

// Runs the exit hooks and ends the process with `code`.
[[noreturn]] void ProcessExit(int code);

// SIGINT, SIGTERM, SIGHUP and SIGQUIT only record the request; the program acts on it
// at the next wait or key read (CheckTermination), where ending is safe.
void InstallTerminationHandlers();
bool TerminationRequested();
// Ends the program with 128 + signal number when a signal has arrived.
void CheckTermination();

}  // namespace morva
