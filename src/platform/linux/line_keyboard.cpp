#include "platform/linux/line_keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/process.h"

namespace morva::linux_backend {
namespace {

struct Sequence {
  const char* bytes;
  int scanCode;
};

// The escape sequences of the keys the program uses, as terminals send them.
constexpr Sequence kSequences[] = {
    {"\x1b[A", key::kUp},    {"\x1b[B", key::kDown},  {"\x1b[C", key::kRight},    {"\x1b[D", key::kLeft},
    {"\x1bOA", key::kUp},    {"\x1bOB", key::kDown},  {"\x1bOC", key::kRight},    {"\x1bOD", key::kLeft},
    {"\x1b[5~", key::kPgUp}, {"\x1b[6~", key::kPgDn}, {"\x1b[Z", key::kShiftTab},
};

// Milliseconds to wait for the rest of an escape sequence after ESC.
constexpr int kSequenceWaitMs = 40;

// Puts a terminal into byte-at-a-time mode without echo for one read.
class RawMode {
 public:
  explicit RawMode(int fd) : fd_(fd), active_(isatty(fd) && tcgetattr(fd, &saved_) == 0) {
    if (!active_) return;
    termios raw = saved_;
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &raw);
  }
  ~RawMode() {
    if (active_) tcsetattr(fd_, TCSANOW, &saved_);
  }
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  int fd_;
  bool active_;
  termios saved_{};
};

bool Readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeoutMs) > 0;
}

}  // namespace

int DecodeKeyBytes(const uint8_t* bytes, size_t length, int codes[2]) {
  if (length == 0) return 0;
  if (bytes[0] == 0x1b && length > 1) {
    for (const Sequence& s : kSequences) {
      if (std::strlen(s.bytes) == length && std::memcmp(s.bytes, bytes, length) == 0) {
        codes[0] = key::kExtended;
        codes[1] = s.scanCode;
        return 2;
      }
    }
    codes[0] = key::kEsc;  // an unknown sequence still reads as Esc
    return 1;
  }
  // A NUL byte would read as the start of an extended key, and the reader
  // would take the next key as its scan code: it has no PC meaning.
  if (bytes[0] == 0) return 0;
  codes[0] = bytes[0] == '\n' ? key::kEnter : bytes[0];
  return 1;
}

size_t LineKeyboard::readKeyBytes(uint8_t* bytes, size_t capacity) {
  size_t length = 0;
  for (;;) {
    // Wait in short slices so a termination signal is acted on.
    while (!Readable(fd_, 100)) CheckTermination();
    ssize_t got = read(fd_, bytes, 1);
    if (got == 1) break;
    if (got < 0 && errno == EINTR) {
      CheckTermination();
      continue;
    }
    return 0;  // end of input, or standard input closed
  }
  length = 1;
  if (bytes[0] != 0x1b) return length;
  // The rest of an escape sequence follows at once; a lone ESC does not.
  while (length < capacity && Readable(fd_, kSequenceWaitMs)) {
    if (read(fd_, bytes + length, 1) != 1) break;
    ++length;
    uint8_t last = bytes[length - 1];
    if (length >= 3 && ((last >= 'A' && last <= 'Z') || last == '~')) break;
  }
  return length;
}

int LineKeyboard::getKey() {
  if (!pending_.empty()) {
    int code = pending_.front();
    pending_.pop_front();
    return code;
  }
  RawMode raw(fd_);
  for (;;) {
    uint8_t bytes[8];
    size_t length = readKeyBytes(bytes, sizeof bytes);
    if (length == 0) return key::kEnter;
    int codes[2];
    int count = DecodeKeyBytes(bytes, length, codes);
    if (count == 0) continue;  // input without a PC meaning: the next key counts
    for (int i = 1; i < count; ++i) pending_.push_back(codes[i]);
    return codes[0];
  }
}

bool LineKeyboard::keyWaiting() {
  return !pending_.empty() || Readable(fd_, 0);
}

}  // namespace morva::linux_backend
