/*
 * Converts hexadecimal words to bytes, with atohex weighting and adding the digit values from
 * strtoa.
 */
#include "ipmi/hex.h"

namespace morva {

uint8_t strtoa(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 10);
  return 255;
}

uint8_t atohex(const char* word) {
  if (word == nullptr || word[0] == '\0' || word[0] == 'x') return 0;
  if (word[1] == '\0') return strtoa(word[0]);
  // "1F" gives 16 * 1 + 15 = 31; the cast drops anything above 255.
  return static_cast<uint8_t>(16 * strtoa(word[0]) + strtoa(word[1]));
}

}  // namespace morva
