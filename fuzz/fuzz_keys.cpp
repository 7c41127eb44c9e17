// Terminal input to PC key codes and the code page 437 tables: the bytes
// of one key press from the line console, curses key codes and characters
// from the full-screen console, and arbitrary characters and glyph codes.
// The decoders write at most two codes, and what they write must read as
// the PC keyboard would give it: a single code is never the 0 that starts
// an extended key (the reader would take the next key as its scan code),
// and an extended key carries a scan code.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "platform/linux/cp437.h"
#include "platform/linux/line_keyboard.h"
#include "platform/platform.h"

using namespace morva;
using namespace morva::linux_backend;
using morva::fuzz::Check;
using morva::fuzz::FuzzInput;

namespace {

void CheckCodes(int count, const int* codes) {
  Check(count >= 0 && count <= 2, "code count");
  if (count == 1) Check(codes[0] != key::kExtended && codes[0] > 0 && codes[0] <= 0xFF, "single code");
  if (count == 2) Check(codes[0] == key::kExtended && codes[1] > 0 && codes[1] <= 0xFF, "extended key");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  while (!in.empty()) {
    // The codes in a block of exactly two, so a third write is an overflow.
    std::unique_ptr<int[]> codes(new int[2]);
    switch (in.range(0, 3)) {
      case 0: {
        // One key press: a byte or an escape sequence as the line console
        // reads it (at most 8 bytes), in a block of exactly its length.
        std::vector<uint8_t> bytes = in.run(8);
        if (in.flag() && !bytes.empty()) bytes[0] = 0x1B;
        std::unique_ptr<uint8_t[]> press(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), press.get());
        CheckCodes(DecodeKeyBytes(press.get(), bytes.size(), codes.get()), codes.get());
        break;
      }
      case 1: {
        bool isKeyCode = in.flag();
        uint32_t value = in.flag() ? in.range(0, 0x200) : in.u32();
        CheckCodes(DecodeTerminalKey(isKeyCode, value, codes.get()), codes.get());
        break;
      }
      case 2: {
        uint8_t code = in.byte();
        char ascii = Cp437ToAscii(code);
        Check(ascii >= 0x20 && ascii < 0x7F, "stand-in not printable");
        // Every glyph maps back to its code; code 0 shows as a blank.
        Check(UnicodeToCp437(Cp437ToUnicode(code)) == (code == 0 ? 0x20 : code), "glyph round trip");
        break;
      }
      default: {
        int code = UnicodeToCp437(static_cast<char32_t>(in.u32()));
        Check(code >= -1 && code <= 0xFF, "code page 437 code");
        break;
      }
    }
  }
  return 0;
}
