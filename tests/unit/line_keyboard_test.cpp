// Keys read from standard input for the command line.
#include "platform/linux/line_keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace morva::linux_backend {
namespace {

// Checks how raw terminal bytes become the key codes that callers read, first on the decoder alone
// and then through a keyboard object that reads from a pipe. The fixture opens a new pipe for each
// test; the test builds the keyboard on the read end, then writes bytes or closes the write end,
// and only then asks for keys.
TEST(DecodeKeyBytes, TerminalSequencesBecomePcCodes) {
  struct Case {
    std::string bytes;
    int first, second;
  } cases[] = {
      {"\x1b[A", 0, key::kUp},
      {"\x1b[B", 0, key::kDown},
      {"\x1bOC", 0, key::kRight},
      {"\x1b[D", 0, key::kLeft},
      {"\x1b[5~", 0, key::kPgUp},
      {"\x1b[6~", 0, key::kPgDn},
      {"\x1b[Z", 0, key::kShiftTab},
      {"\x1b", key::kEsc, -1},
      {"\x1b[99~", key::kEsc, -1},
      {"\n", key::kEnter, -1},
      {"\r", key::kEnter, -1},
      {"\t", key::kTab, -1},
      {"q", 'q', -1},
  };
  for (const Case& c : cases) {
    int codes[2] = {-1, -1};
    int count = DecodeKeyBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), codes);
    EXPECT_EQ(codes[0], c.first) << c.bytes;
    // Slot 1 counts only when the decoder reports two codes; a one-code key such as 'q' compares
    // as -1 here.
    EXPECT_EQ(count == 2 ? codes[1] : -1, c.second) << c.bytes;
  }
}

class PipedKeyboard : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void send(const std::string& bytes) { ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  void endInput() {
    close(fds_[1]);
    // Marks the write end as closed, so TearDown does not close the same descriptor number a
    // second time.
    fds_[1] = -1;
  }
  int fds_[2];
};

TEST_F(PipedKeyboard, ArrowArrivesAsZeroThenScanCode) {
  LineKeyboard keyboard(fds_[0]);
  send("\x1b[Ax");
  EXPECT_EQ(keyboard.getKey(), 0);
  // The arrow takes two reads, and its second half still counts as a waiting key.
  EXPECT_TRUE(keyboard.keyWaiting());
  EXPECT_EQ(keyboard.getKey(), key::kUp);
  EXPECT_EQ(keyboard.getKey(), 'x');
  EXPECT_FALSE(keyboard.keyWaiting());
}

TEST_F(PipedKeyboard, NulByteIsSkippedInsteadOfSwallowingTheNextKey) {
  int codes[2] = {-1, -1};
  const uint8_t nul = 0;
  EXPECT_EQ(DecodeKeyBytes(&nul, 1, codes), 0);
  LineKeyboard keyboard(fds_[0]);
  // The explicit length is needed: built from the bare literal, the string would end at the
  // leading NUL and be empty.
  send(std::string("\0\x1b", 2));
  EXPECT_EQ(keyboard.getKey(), key::kEsc);
}

TEST_F(PipedKeyboard, LoneEscapeIsEsc) {
  LineKeyboard keyboard(fds_[0]);
  send("\x1b");
  EXPECT_EQ(keyboard.getKey(), key::kEsc);
}

TEST_F(PipedKeyboard, EndOfInputReadsAsEnterWithoutWaiting) {
  LineKeyboard keyboard(fds_[0]);
  endInput();
  EXPECT_EQ(keyboard.getKey(), key::kEnter);
  EXPECT_EQ(keyboard.getKey(), key::kEnter);
}

}  // namespace
}  // namespace morva::linux_backend
