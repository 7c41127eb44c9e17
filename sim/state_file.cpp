/*
 * Keeps one JSON document for a run under an exclusive lock. open takes the lock before it reads,
 * save uses the path that open stored, and close gives up the lock, so the last save belongs
 * before close.
 */
#include "sim/state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sim/profile.h"

namespace morva::sim {
namespace {

std::string Reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

StateFile::~StateFile() {
  close();
}

bool StateFile::open(const std::string& path, std::string& error) {
  close();
  path_ = path;
  // The lock needs a file of its own: save renames a new file over the state file, and a lock on
  // the replaced one would not cover its successor.
  std::string lockPath = path + ".lock";
  lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockFd_ < 0) {
    error = Reason("cannot create the lock file", lockPath);
    return false;
  }
  while (flock(lockFd_, LOCK_EX) != 0) {
    // A signal can interrupt the wait for another run; only then is the lock tried again.
    if (errno != EINTR) {
      error = Reason("cannot lock", lockPath);
      return false;
    }
  }

  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Only a missing file leads to the default profile.
    if (errno != ENOENT) {
      error = Reason("cannot read the simulator state file", path);
      return false;
    }
    document_ = DefaultProfile();
    return true;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    error = Reason("cannot read the simulator state file", path);
    return false;
  }
  // With exceptions turned off, bad text, an empty file included, yields a discarded value instead
  // of a throw.
  document_ = nlohmann::json::parse(text.str(), nullptr, false);
  if (document_.is_discarded() || !document_.is_object()) {
    error = "the simulator state file " + path + " is damaged (not a JSON object); fix or remove it";
    return false;
  }
  return true;
}

bool StateFile::save(const nlohmann::json& state, std::string& error) {
  std::string temporary = path_ + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << state.dump(2) << '\n';
    out.flush();
    if (!out) {
      error = Reason("cannot write", temporary);
      std::remove(temporary.c_str());
      return false;
    }
  }
  int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  // The flush to disk is requested before the rename, so that the new name does not take effect
  // ahead of its data.
  if (fd >= 0) {
    fsync(fd);
    ::close(fd);
  }
  if (std::rename(temporary.c_str(), path_.c_str()) != 0) {
    error = Reason("cannot replace", path_);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

void StateFile::close() {
  if (lockFd_ >= 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

}  // namespace morva::sim
