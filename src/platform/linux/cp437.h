// Translation between the PC text screen and a Unicode terminal: code page
// 437 glyphs as Unicode characters (and plain ASCII stand-ins for terminals
// without UTF-8), and terminal input as PC key codes.
#pragma once

#include <cstdint>

namespace morva::linux_backend {

// The Unicode character that shows code page 437 glyph `code`. Code 0 shows
// as a blank, like on a PC screen.
char32_t Cp437ToUnicode(uint8_t code);
// The code page 437 code of a Unicode character; -1 when it has none.
int UnicodeToCp437(char32_t character);
// A printable ASCII character that stands in for the glyph (lines for box
// drawing, blocks as '#', and so on).
char Cp437ToAscii(uint8_t code);

// What one terminal input means as PC key codes. `isKeyCode` tells that
// `value` is a curses function-key code (KEY_UP, ...), else it is a
// character. Writes one code, or 0 and a scan code for an extended key, and
// returns how many were written: 0 for input with no PC meaning.
int DecodeTerminalKey(bool isKeyCode, uint32_t value, int codes[2]);

}  // namespace morva::linux_backend
