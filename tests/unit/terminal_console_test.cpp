// The terminal backend's pure parts: code page 437 glyphs as Unicode and
// terminal input as PC key codes; and the console's refusal without a
// terminal.
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

// Checks the code page 437 tables, the decoding of curses input into PC key codes, and a console
// that cannot open its screen. The glyph tests go from a fixed list, through a comparison with the
// C library, to properties that hold for codes 1 to 255. The console test swaps the process's
// standard input for /dev/null and puts it back, because later tests share it. NCURSES_NOMACROS
// has to come before curses.h, where it keeps function-like macros with short names from clashing
// with other headers.
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

#include "platform/linux/cp437.h"
#include "platform/linux/terminal_console.h"
#include "sim/memory_console.h"

namespace morva::linux_backend {
namespace {

TEST(Cp437Test, GlyphsTheScreensUse) {
  const struct {
    uint8_t code;
    char32_t unicode;
  } cases[] = {
      {0xC4, U'─'}, {0xB3, U'│'}, {0xDA, U'┌'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xD9, U'┘'},      {0xC3, U'├'},
      {0xCD, U'═'}, {0xBA, U'║'}, {0xC9, U'╔'}, {0xBB, U'╗'}, {0xC8, U'╚'}, {0xBC, U'╝'},      {0xB8, U'╕'},
      {0xBE, U'╛'}, {0xD4, U'╘'}, {0xD5, U'╒'}, {0xB7, U'╖'}, {0xBD, U'╜'}, {0xD3, U'╙'},      {0xD6, U'╓'},
      {0xDC, U'▄'}, {0xDF, U'▀'}, {0x18, U'↑'}, {0x19, U'↓'}, {0x10, U'►'}, {0x11, U'◄'},      {0xF8, U'°'},
      {0x00, U' '}, {'A', U'A'},  {0x7F, U'⌂'}, {0x82, U'é'}, {0xE1, U'ß'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.unicode) << std::hex << int(c.code);
}

// Codes 0x20 and up against the C library's own code page 437 converter,
// which knows the control codes below only as controls.
TEST(Cp437Test, PrintableCodesMatchTheCLibrarysCodePage) {
  // UTF-32LE yields one 32-bit unit without a byte order mark, so the bytes can be read straight
  // into a uint32_t on a little-endian machine.
  iconv_t toUnicode = iconv_open("UTF-32LE", "CP437");
  // iconv_open reports failure as -1, not as a null pointer.
  if (toUnicode == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "the C library has no CP437 converter";
  for (int code = 0x20; code < 0x100; ++code) {
    if (code == 0x7F) continue;  // DEL there, the house glyph on the screen
    char in = static_cast<char>(code);
    uint32_t out = 0;
    char* inAt = &in;
    char* outAt = reinterpret_cast<char*>(&out);
    // iconv advances the pointers and counts these sizes down, so they are set afresh for each
    // code.
    size_t inLeft = 1, outLeft = sizeof out;
    ASSERT_NE(iconv(toUnicode, &inAt, &inLeft, &outAt, &outLeft), static_cast<size_t>(-1)) << code;
    EXPECT_EQ(static_cast<uint32_t>(Cp437ToUnicode(static_cast<uint8_t>(code))), out) << std::hex << code;
  }
  iconv_close(toUnicode);
}

TEST(Cp437Test, EveryCodeHasItsOwnSingleWidthGlyph) {
  // A later setlocale call may overwrite the returned text, so the name is copied before the
  // locale changes.
  const std::string savedLocale = std::setlocale(LC_CTYPE, nullptr);
  // wcwidth depends on LC_CTYPE; in the plain C locale it would not give 1 for the box glyphs.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  std::set<char32_t> seen;
  // Code 0 is left out: it shows as a space, so it would repeat the glyph of 0x20, the code that a
  // space maps back to.
  for (int code = 1; code < 256; ++code) {
    const char32_t unicode = Cp437ToUnicode(static_cast<uint8_t>(code));
    EXPECT_TRUE(seen.insert(unicode).second) << "code " << code << " repeats a glyph";
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(unicode)), 1) << "code " << code;
    EXPECT_EQ(UnicodeToCp437(unicode), code);
    const char ascii = Cp437ToAscii(static_cast<uint8_t>(code));
    EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << "code " << code;
  }
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  EXPECT_EQ(Cp437ToAscii(0xC9), '+');
  EXPECT_EQ(Cp437ToAscii(0xCD), '-');
  EXPECT_EQ(Cp437ToAscii(0xBA), '|');
  std::setlocale(LC_CTYPE, savedLocale.c_str());
}

// A count of 2 is an extended key, a 0 followed by the scan code; a count of 0 drops the input.
// Characters above ASCII go through the code page: 0xE9 becomes 0x82, while 0x4E00 has no code
// there and is dropped.
TEST(TerminalKeyTest, DecodesToPcCodes) {
  const struct {
    bool isKeyCode;
    uint32_t value;
    int count;
    int first;
    int second;
  } cases[] = {
      {true, KEY_UP, 2, 0, key::kUp},
      {true, KEY_DOWN, 2, 0, key::kDown},
      {true, KEY_LEFT, 2, 0, key::kLeft},
      {true, KEY_RIGHT, 2, 0, key::kRight},
      {true, KEY_PPAGE, 2, 0, key::kPgUp},
      {true, KEY_NPAGE, 2, 0, key::kPgDn},
      {true, KEY_BTAB, 2, 0, key::kShiftTab},
      {true, static_cast<uint32_t>(KEY_F(1)), 2, 0, 0x3B},
      {true, KEY_ENTER, 1, key::kEnter, 0},
      {true, KEY_RESIZE, 0, 0, 0},
      {true, KEY_MOUSE, 0, 0, 0},
      {false, '\r', 1, key::kEnter, 0},
      {false, '\n', 1, key::kEnter, 0},
      {false, 27, 1, key::kEsc, 0},
      {false, '\t', 1, key::kTab, 0},
      {false, 'y', 1, 'y', 0},
      {false, 'Y', 1, 'Y', 0},
      {false, 0x7F, 1, 8, 0},
      {false, 0, 0, 0, 0},  // would read as the start of an extended key
      {false, 0xE9, 1, 0x82, 0},
      {false, 0x4E00, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // No expected code is -1, so a slot left unwritten fails the comparison.
    int codes[2] = {-1, -1};
    SCOPED_TRACE(c.value);
    ASSERT_EQ(DecodeTerminalKey(c.isKeyCode, c.value, codes), c.count);
    if (c.count >= 1) {
      EXPECT_EQ(codes[0], c.first);
    }
    if (c.count == 2) {
      EXPECT_EQ(codes[1], c.second);
    }
  }
}

class LineKeys : public Keyboard {
 public:
  int getKey() override { return 'L'; }
  bool keyWaiting() override { return true; }
};

TEST(TerminalConsoleTest, RefusesWithoutATerminalAndServesTheLineKeyboard) {
  // Keeps the real input open under a second descriptor until the end of the test.
  const int savedInput = dup(STDIN_FILENO);
  const int null = open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  dup2(null, STDIN_FILENO);
  close(null);

  LineKeys line;
  std::string error;
  {
    TerminalConsole console(line);
    EXPECT_FALSE(console.openScreen(error));
    EXPECT_EQ(error, "standard input is not a terminal");
    EXPECT_EQ(console.keyboard().getKey(), 'L');
    // The cells are kept while closed, so screens can still be read back.
    console.screen().putCell(81, 0xC9, 0x17);
    // The character sits in the low byte and the attribute in the high byte, here 0x17C9.
    EXPECT_EQ(console.screen().getCell(81), 0xC9 | 0x17 << 8);
    // 80 x 25 cells have indexes 0 to 1999, so 2000 is the first one outside.
    EXPECT_EQ(console.screen().getCell(2000), 0);
    console.screen().putCell(-1, 'x', 0x07);
    console.screen().flush();
    console.closeScreen();
  }
  dup2(savedInput, STDIN_FILENO);
  close(savedInput);
}

}  // namespace
}  // namespace morva::linux_backend
