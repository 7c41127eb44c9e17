// The hexadecimal words of the command line and of the textual command
// vectors the configuration commands build.
#pragma once

#include <cstdint>

namespace morva {

// The digit value of one character: '0'..'9' 0..9, 'a'..'z' and 'A'..'Z'
// 10..35, anything else 255.
uint8_t strtoa(char c);

// A two-character hexadecimal word to a byte: a word starting with 'x' is 0
// (the configuration commands write "xx" for a zero byte), a one-character
// word is its digit, otherwise 16 * first + second modulo 256; characters
// after the second are ignored and no "0x" prefix is understood. An empty
// (or missing) word is 0.
uint8_t atohex(const char* word);

}  // namespace morva
