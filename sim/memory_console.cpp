/*
 * Stands in for a real console: cells live in an array and keys in a queue, so a test queues keys,
 * runs a screen and inspects the cells. Closing changes only the open flag, which leaves the cells
 * readable afterwards.
 */
#include "sim/memory_console.h"

namespace morva::sim {

MemoryScreen::MemoryScreen() {
  fill(' ', 0x07);
}

void MemoryScreen::putCell(int index, uint8_t character, uint8_t attribute) {
  if (index < 0 || index >= kCells) return;
  // The character is the low byte and the attribute the high one: a blank with 0x07 is stored as
  // 0x0720.
  cells_[index] = static_cast<uint16_t>(character | attribute << 8);
}

uint16_t MemoryScreen::getCell(int index) {
  if (index < 0 || index >= kCells) return 0;
  return cells_[index];
}

void MemoryScreen::setCursorShape(uint8_t startLine, uint8_t endLine) {
  cursorStart_ = startLine;
  cursorEnd_ = endLine;
}

// Unlike getCell this has no range check: row and column must lie on the screen.
uint8_t MemoryScreen::charAt(int row, int column) const {
  return static_cast<uint8_t>(cells_[row * kColumns + column] & 0xFF);
}

uint8_t MemoryScreen::attrAt(int row, int column) const {
  return static_cast<uint8_t>(cells_[row * kColumns + column] >> 8);
}

std::string MemoryScreen::text(int row, int column, int length) const {
  std::string out;
  // Stops at the right edge: from column 78 a length of 5 gives two characters.
  for (int c = column; c < column + length && c < kColumns; ++c) out.push_back(static_cast<char>(charAt(row, c)));
  return out;
}

void MemoryScreen::fill(uint8_t character, uint8_t attribute) {
  cells_.fill(static_cast<uint16_t>(character | attribute << 8));
}

int ScriptedKeyboard::getKey() {
  if (keys_.empty()) {
    ++exhaustedReads_;
    return key::kEsc;
  }
  int code = keys_.front();
  keys_.pop_front();
  return code;
}

void ScriptedKeyboard::pushExtended(int scanCode) {
  keys_.push_back(key::kExtended);
  keys_.push_back(scanCode);
}

void ScriptedKeyboard::pushText(const std::string& text) {
  for (unsigned char c : text) keys_.push_back(c);
}

bool MemoryConsole::openScreen(std::string& error) {
  if (!refusal_.empty()) {
    error = refusal_;
    return false;
  }
  open_ = true;
  ++opens_;
  return true;
}

void MemoryConsole::closeScreen() {
  open_ = false;
}

}  // namespace morva::sim
