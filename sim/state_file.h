// The simulated machine's state file: read at start (or created from the
// default profile when it does not exist), written back at exit by
// replacing it atomically. A lock on "<file>.lock" is held from opening to
// closing, so runs that share a file follow one another. A damaged or
// unreadable file is reported and never overwritten.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace morva::sim {

class StateFile {
 public:
  StateFile() = default;
  StateFile(const StateFile&) = delete;
  StateFile& operator=(const StateFile&) = delete;
  ~StateFile();

  // Locks and reads the file. False with a one-line reason in `error`.
  bool open(const std::string& path, std::string& error);
  // Writes the state: a temporary file beside it, flushed, then renamed over.
  bool save(const nlohmann::json& state, std::string& error);
  void close();

  nlohmann::json& document() { return document_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  nlohmann::json document_;
  int lockFd_ = -1;
};

}  // namespace morva::sim
