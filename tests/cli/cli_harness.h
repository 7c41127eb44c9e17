// Runs the built morva binary on the simulated server: a temporary state
// file (written from a profile, or created by the first run), the words to
// pass, what standard input holds; gives back the exit code, the output and
// the state file as the run left it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace morva::testing {

struct CliResult {
  int exitCode = -1;  // 128 + signal when the run was killed
  std::string out;
  std::string err;
};

class CliMachine {
 public:
  // A machine whose state file starts from `profile`, or from the built-in
  // default when the profile is null.
  explicit CliMachine(const nlohmann::json& profile = nullptr) {
    char pattern[] = "/tmp/morva-cli-XXXXXX";
    dir_ = mkdtemp(pattern);
    statePath_ = dir_ + "/state.json";
    if (!profile.is_null()) writeState(profile);
  }
  ~CliMachine() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  CliMachine(const CliMachine&) = delete;
  CliMachine& operator=(const CliMachine&) = delete;

  const std::string& statePath() const { return statePath_; }
  const std::string& dir() const { return dir_; }

  void writeState(const nlohmann::json& state) const { std::ofstream(statePath_) << state.dump(2); }
  nlohmann::json state() const {
    std::ifstream in(statePath_);
    return nlohmann::json::parse(in, nullptr, false);
  }
  // Bit 0 of the SMI gate register as the run left it.
  int smiBit() const { return state()["smi_gate"]["reg10"].get<int>() & 1; }

  // Runs morva with the words, `input` on standard input and extra
  // environment variables.
  CliResult run(const std::vector<std::string>& words, const std::string& input = "",
                const std::map<std::string, std::string>& env = {}) const {
    return launch(words, input, env, false, 0, 0);
  }
  // Runs morva with a standard input that never ends and sends it a signal
  // after `signalAfterMs`.
  CliResult runAndSignal(const std::vector<std::string>& words, int signalNumber, int signalAfterMs) const {
    return launch(words, "", {}, true, signalNumber, signalAfterMs);
  }

 private:
  CliResult launch(const std::vector<std::string>& words, const std::string& input,
                   const std::map<std::string, std::string>& env, bool holdInput, int signalNumber,
                   int signalAfterMs) const {
    std::string inPath = dir_ + "/stdin", outPath = dir_ + "/stdout", errPath = dir_ + "/stderr";
    std::ofstream(inPath, std::ios::binary) << input;
    int held[2] = {-1, -1};
    if (holdInput && pipe(held) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
      int in = holdInput ? held[0] : open(inPath.c_str(), O_RDONLY);
      if (holdInput) close(held[1]);
      int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      setenv("MORVA_SIM", statePath_.c_str(), 1);
      setenv("MORVA_SIM_CLOCK", "virtual", 1);
      unsetenv("TERM");
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(MORVA_BINARY));
      for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
      argv.push_back(nullptr);
      execv(MORVA_BINARY, argv.data());
      _exit(127);
    }
    if (holdInput) close(held[0]);
    CliResult result;
    int status = 0;
    auto start = std::chrono::steady_clock::now();
    bool signalled = false;
    for (;;) {
      pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      if (signalNumber && !signalled && elapsed.count() >= signalAfterMs) {
        kill(pid, signalNumber);
        signalled = true;
      }
      if (elapsed.count() > 60000) kill(pid, SIGKILL);  // a hung run fails the test, not the suite
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (holdInput) close(held[1]);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    return result;
  }

  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
  std::string statePath_;
};

}  // namespace morva::testing
