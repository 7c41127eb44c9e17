// The console on a real terminal: the 80x25 cell screen drawn through
// ncursesw (code page 437 glyphs as Unicode, PC attributes as colours) and
// the terminal's keys decoded to PC key codes. While the full screen is
// closed, keys come from the line keyboard the console was built with.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace morva::linux_backend {

class TerminalConsole : public Console {
 public:
  explicit TerminalConsole(Keyboard& lineKeyboard);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Needs a terminal on standard input and output of at least 80x25.
  bool openScreen(std::string& error) override;
  void closeScreen() override;
  Screen& screen() override { return screen_; }
  Keyboard& keyboard() override;

 private:
  // How PC attributes become terminal colours.
  enum class ColourMode { None, Eight, Sixteen };

  class TerminalScreen : public Screen {
   public:
    explicit TerminalScreen(TerminalConsole& owner) : owner_(owner) { reset(); }
    void putCell(int index, uint8_t character, uint8_t attribute) override;
    uint16_t getCell(int index) override;
    void setCursorShape(uint8_t startLine, uint8_t endLine) override;
    void flush() override;

    void reset() { cells_.fill(static_cast<uint16_t>(' ' | 0x07 << 8)); }
    // Draws every cell of the shadow again (after a resize).
    void renderAll();
    void applyCursor();

   private:
    void render(int index);
    TerminalConsole& owner_;
    std::array<uint16_t, kCells> cells_{};
    bool cursorHidden_ = false;
  };

  class TerminalKeyboard : public Keyboard {
   public:
    explicit TerminalKeyboard(TerminalConsole& owner) : owner_(owner) {}
    int getKey() override;
    bool keyWaiting() override;
    void reset() { queued_ = 0; }

   private:
    // Reads one input within `timeoutMs` (0: do not wait) and queues its PC
    // codes; false when nothing arrived.
    bool readInput(int timeoutMs);
    TerminalConsole& owner_;
    std::array<int, 2> queue_{};
    int queued_ = 0;
  };

  void setUpColours();
  // The colour pair and attributes that show a PC attribute.
  void cellStyle(uint8_t attribute, short& pair, unsigned& attrs) const;
  void onResize();

  Keyboard& lineKeyboard_;
  TerminalScreen screen_;
  TerminalKeyboard keys_;
  void* terminal_ = nullptr;  // the curses SCREEN while open
  bool open_ = false;
  bool utf8_ = true;
  std::array<wchar_t, 256> glyphs_{};  // what each code page 437 code shows as
  ColourMode colours_ = ColourMode::None;
  int exitHook_ = 0;
  int savedQuitKey_ = -1;  // the quit character to put back on closing; -1: none
};

}  // namespace morva::linux_backend
