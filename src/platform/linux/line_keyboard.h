// Keys from standard input for the command line (the help text's page
// prompt): one key without echo, whether standard input is a terminal or a
// pipe. Terminal escape sequences become PC codes (an arrow arrives as 0 and
// its scan code). At the end of the input a read returns Enter, so a run
// without standard input never waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/platform.h"

namespace morva::linux_backend {

// Decodes the bytes of one key press (an escape sequence or a single byte)
// into one or two PC codes; returns how many codes were written to `codes`:
// 0 for a NUL byte, which has no PC meaning.
int DecodeKeyBytes(const uint8_t* bytes, size_t length, int codes[2]);

class LineKeyboard : public Keyboard {
 public:
  explicit LineKeyboard(int fd = 0) : fd_(fd) {}
  int getKey() override;
  bool keyWaiting() override;

 private:
  // Reads the bytes of one key press; 0 at the end of the input.
  size_t readKeyBytes(uint8_t* bytes, size_t capacity);
  int fd_;
  std::deque<int> pending_;
};

}  // namespace morva::linux_backend
