// A console in memory for tests: an 80x25 cell buffer and a scripted queue of
// keys. When the script runs out every read returns Esc, so a screen under
// test always finds its way out instead of waiting for ever.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>

#include "platform/platform.h"

namespace morva::sim {

class MemoryScreen : public Screen {
 public:
  MemoryScreen();
  void putCell(int index, uint8_t character, uint8_t attribute) override;
  uint16_t getCell(int index) override;
  void setCursorShape(uint8_t startLine, uint8_t endLine) override;
  void flush() override { ++flushes_; }

  uint8_t charAt(int row, int column) const;
  uint8_t attrAt(int row, int column) const;
  // The characters of one row (or of `length` cells from a column) as bytes.
  std::string text(int row, int column = 0, int length = kColumns) const;
  // Fills every cell with one character and attribute.
  void fill(uint8_t character, uint8_t attribute);
  uint8_t cursorStart() const { return cursorStart_; }
  uint8_t cursorEnd() const { return cursorEnd_; }
  int flushes() const { return flushes_; }

 private:
  std::array<uint16_t, kCells> cells_{};
  uint8_t cursorStart_ = 11;
  uint8_t cursorEnd_ = 12;
  int flushes_ = 0;
};

class ScriptedKeyboard : public Keyboard {
 public:
  int getKey() override;
  bool keyWaiting() override { return !keys_.empty(); }

  void pushKey(int code) { keys_.push_back(code); }
  // An extended key: 0 followed by its scan code.
  void pushExtended(int scanCode);
  void pushText(const std::string& text);
  void clear() { keys_.clear(); }
  size_t pending() const { return keys_.size(); }
  // How many reads found the script empty.
  int exhaustedReads() const { return exhaustedReads_; }

 private:
  std::deque<int> keys_;
  int exhaustedReads_ = 0;
};

class MemoryConsole : public Console {
 public:
  bool openScreen(std::string& error) override;
  void closeScreen() override;
  Screen& screen() override { return screen_; }
  Keyboard& keyboard() override { return keys_; }

  MemoryScreen& cells() { return screen_; }
  ScriptedKeyboard& keys() { return keys_; }
  bool isOpen() const { return open_; }
  int opens() const { return opens_; }
  // Makes openScreen fail, as a terminal that is too small would.
  void refuseScreen(std::string reason) { refusal_ = std::move(reason); }

 private:
  MemoryScreen screen_;
  ScriptedKeyboard keys_;
  bool open_ = false;
  int opens_ = 0;
  std::string refusal_;
};

}  // namespace morva::sim
