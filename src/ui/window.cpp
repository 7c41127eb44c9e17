/*
 * Draws windows, bars, menus, labels and hex dumps by writing character and attribute cells into
 * the console's screen. The drawing methods work out positions and pass them to put, dim or
 * putText, which rely on CellIndex to turn page, row and column into one linear index. That index
 * is checked only against the whole screen, so a column past the right edge continues on the next
 * row. GetKey and KeyWaiting flush the screen before they turn to the keyboard.
 */
#include "ui/window.h"

#include <cstring>

namespace morva {

// FrameSet picks the row from the low nibble of a style and FramePart names the column, so both
// orders are fixed. The last column is a blank in every set, which is what clears a window's
// inside.
const uint8_t windows_frame_type[kFrameSets][9] = {
    // top, top-right, right, bottom-right, bottom, bottom-left, left, top-left, fill
    {0xC4, 0xBF, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3, 0xDA, 0x20}, {0xCD, 0xBB, 0xBA, 0xBC, 0xCD, 0xC8, 0xBA, 0xC9, 0x20},
    {0xCD, 0xB8, 0xB3, 0xBE, 0xCD, 0xD4, 0xB3, 0xD5, 0x20}, {0xC4, 0xB7, 0xBA, 0xBD, 0xC4, 0xD3, 0xBA, 0xD6, 0x20},
    {0xCD, 0xB8, 0xB3, 0xBE, 0xCD, 0xC8, 0xBA, 0xC9, 0x20}, {0xCD, 0xBB, 0xBA, 0xBC, 0xCD, 0xD4, 0xB3, 0xD5, 0x20},
    {0xC4, 0xB7, 0xBA, 0xBC, 0xCD, 0xD4, 0xB3, 0xDA, 0x20}, {0xCD, 0xBB, 0xBA, 0xBD, 0xC4, 0xC0, 0xB3, 0xD5, 0x20},
    {0xCD, 0xB8, 0xB3, 0xD9, 0xC4, 0xC0, 0xB3, 0xD5, 0x20}, {0xCD, 0xB8, 0xB3, 0xD9, 0xC4, 0xD3, 0xBA, 0xC9, 0x20},
};

const char ascii_table[17] = "0123456789ABCDEF";

const windows_box Main_win = {2, 0, 20, 80, 0x17, 0x01};
const windows_box SEL_hex_win = {2, 0, 20, 30, 0x17, 0x04};
const windows_box SEL_info_win = {2, 30, 20, 50, 0x17, 0x05};
const windows_box SDR_hex_win = {2, 0, 20, 30, 0x17, 0x04};
const windows_box SDR_info_win = {2, 30, 20, 50, 0x17, 0x05};
const windows_box FRU_sel_win = {2, 0, 20, 30, 0x17, 0x04};
const windows_box FRU_info_win = {2, 30, 20, 50, 0x17, 0x05};
const windows_box BMC_sel_win = {2, 0, 20, 30, 0x17, 0x04};
const windows_box BMC_info_win = {2, 30, 20, 50, 0x17, 0x05};
const windows_box Two_win_1 = {2, 0, 20, 40, 0x17, 0x04};
const windows_box Two_win_2 = {2, 40, 20, 40, 0x17, 0x05};
const windows_box SELECT_win = {3, 17, 17, 45, 0x7F, 0x86};
const windows_box About_Fun_win = {6, 22, 12, 35, 0x7F, 0x86};
const windows_box No_Fun_win = {7, 22, 10, 35, 0x7F, 0x86};
const windows_box No_Fun_win_1 = {5, 22, 12, 35, 0x7F, 0x86};

// Row and column are 0 because the caller's offsets place the label. With equal lengths, one label
// drawn over another covers it fully.
const windows_string OK_string = {0, 0, 0x2F, "   OK   "};
const windows_string OK_1_string = {0, 0, 0x5E, "   OK   "};
const windows_string Cancel_string = {0, 0, 0x2F, " Cancel "};
const windows_string Cancel_1_string = {0, 0, 0x5F, " Cancel "};
const windows_string Success_string = {0, 0, 0x2F, "Success "};
const windows_string Fail_string = {0, 0, 0x2F, "  Fail  "};

namespace {

constexpr int kMaxText = 80;  // window texts and redrawn items are cut here
// A window is at most 255 columns wide, so no more of a value buffer can show.
constexpr int kMaxBufferScan = 256;
constexpr uint8_t kHalfBlockAttr = 0x10;
constexpr uint8_t kLowerHalfBlock = 0xDC;
constexpr uint8_t kUpperHalfBlock = 0xDF;

// Length of a zero-terminated text, at most `limit`; a null text is empty.
int TextLength(const char* text, int limit) {
  if (text == nullptr) return 0;
  // The limit is tested before the character is read, so a buffer without a zero needs only
  // `limit` readable bytes.
  int n = 0;
  while (n < limit && text[n] != '\0') ++n;
  return n;
}

// Low nibbles 10-15 name no set; they wrap round instead of reading past
// the table.
const uint8_t* FrameSet(uint8_t style) {
  return windows_frame_type[(style & 0x0F) % kFrameSets];
}

// Cell index of a position on a page; -1 when it lies off the screen.
int CellIndex(int page, int row, int column) {
  // Only the final index is checked. Row 2, column 80 gives 240, the first cell of row 3, and page
  // 1 starts at 4096, past the 2000 cells of the 80x25 screen.
  const long index = static_cast<long>(page) * Toolkit::kPageCells + static_cast<long>(row) * Screen::kColumns + column;
  return index >= 0 && index < Screen::kCells ? static_cast<int>(index) : -1;
}

}  // namespace

// Keeps references only, so the console, speaker and clock must outlive the toolkit.
Toolkit::Toolkit(Console& console, Speaker& speaker, Clock& clock)
    : console_(console), speaker_(speaker), clock_(clock) {}

void Toolkit::put(int page, int row, int column, uint8_t character, uint8_t attr) {
  const int index = CellIndex(page, row, column);
  if (index >= 0) screen().putCell(index, character, attr);
}

// The new attribute comes from attr and not from the old cell, so dimming a cell twice with the
// same attr changes nothing more. For attr 0x7F it is 7.
void Toolkit::dim(int page, int row, int column, uint8_t attr) {
  const int index = CellIndex(page, row, column);
  if (index < 0) return;
  const uint8_t character = static_cast<uint8_t>(screen().getCell(index) & 0xFF);
  screen().putCell(index, character, attr & 0x07);
}

void Toolkit::putText(int page, int row, int column, const char* text, uint8_t attr, int limit) {
  int n = TextLength(text, limit);
  // Cells follow each other in screen order, so a long text runs on into the
  // next row as it would in the video buffer.
  for (int k = 0; k < n; ++k) put(page, row, column + k, static_cast<uint8_t>(text[k]), attr);
}

// Rows r + 1 to r + h - 1 hold the sides and the fill, and the bottom border comes on r + h. The
// fill overwrites what was there; a caller who needs it back saves the screen first.
void Toolkit::DrawWindow(int page, windows_box box) {
  const uint8_t* f = FrameSet(box.style);
  const int r = box.row, c = box.col, h = box.height, w = box.width;
  const uint8_t a = static_cast<uint8_t>(box.attr);

  put(page, r, c, f[kFrameTopLeft], a);
  for (int x = c + 1; x <= c + w - 2; ++x) put(page, r, x, f[kFrameTop], a);
  put(page, r, c + w - 1, f[kFrameTopRight], a);
  for (int y = r + 1; y <= r + h - 1; ++y) {
    put(page, y, c, f[kFrameLeft], a);
    for (int x = c + 1; x <= c + w - 2; ++x) put(page, y, x, f[kFrameFill], a);
    put(page, y, c + w - 1, f[kFrameRight], a);
  }
  put(page, r + h, c, f[kFrameBottomLeft], a);
  for (int x = c + 1; x <= c + w - 2; ++x) put(page, r + h, x, f[kFrameBottom], a);
  put(page, r + h, c + w - 1, f[kFrameBottomRight], a);

  const bool dimShadow = (box.style & kShadowDim) != 0;
  const bool halfBlock = (box.style & kShadowHalfBlock) != 0;
  // The dimming shadow lies one row down and two columns to the right. About_Fun_win (row 6,
  // column 22, height 12, width 35) darkens columns 57 and 58 on rows 7 to 18, then row 19 from
  // column 24 to 58.
  if (dimShadow) {
    for (int y = r + 1; y <= r + h; ++y) {
      dim(page, y, c + w, a);
      dim(page, y, c + w + 1, a);
    }
    for (int x = c + 2; x <= c + w + 1; ++x) dim(page, r + h + 1, x, a);
  }
  if (halfBlock) {
    put(page, r, c + w, kLowerHalfBlock, kHalfBlockAttr);
    for (int y = r + 1; y <= r + h; ++y) dim(page, y, c + w, a);
    put(page, r + h + 1, c + 1, kUpperHalfBlock, kHalfBlockAttr);
    // With both shadow bits set, the bottom row is already dimmed and only the two corner cells
    // take half blocks.
    if (!dimShadow) {
      for (int x = c + 2; x <= c + w; ++x) put(page, r + h + 1, x, kUpperHalfBlock, kHalfBlockAttr);
    }
  }
}

void Toolkit::PrintString(int page, uint16_t row, uint16_t column, const char* text, unsigned attr) {
  if (column > Screen::kColumns) column = Screen::kColumns;
  // Not clipped: bounded only by the end of the screen.
  putText(page, row, column, text, static_cast<uint8_t>(attr), Screen::kCells);
}

void Toolkit::PrintStringLineBar(int page, windows_string s) {
  const uint8_t a = static_cast<uint8_t>(s.attr);
  const int n = TextLength(s.text, Screen::kColumns);
  for (int x = 0; x < Screen::kColumns; ++x) {
    // Position within the text; outside 0 to n - 1 the bar gets a blank. Text past column 79 is
    // cut instead of running on.
    const int k = x - s.col;
    const uint8_t character = (k >= 0 && k < n) ? static_cast<uint8_t>(s.text[k]) : ' ';
    put(page, s.row, x, character, a);
  }
}

void Toolkit::buttonShadow(int page, int row, int column, int length, uint8_t attr) {
  put(page, row, column + length, kLowerHalfBlock, attr);
  for (int x = column + 1; x <= column + length; ++x) put(page, row + 1, x, kUpperHalfBlock, attr);
}

void Toolkit::PrintWindowsString(int page, int button, windows_box box, windows_string s) {
  PrintWindowsStr(page, 0, 0, button, box, s);
}

void Toolkit::PrintWindowsStr(int page, int rowOffset, int columnOffset, int button, windows_box box,
                              windows_string s) {
  const int row = box.row + s.row + rowOffset;
  const int column = box.col + s.col + columnOffset;
  putText(page, row, column, s.text, static_cast<uint8_t>(s.attr), kMaxText);
  if (button != 0) {
    // Clearing the low nibble keeps the window's background with foreground 0: attr 0x7F gives
    // 0x70.
    buttonShadow(page, row, column, TextLength(s.text, kMaxText), static_cast<uint8_t>(box.attr & 0xF0));
  }
}

void Toolkit::PrintWindowsBuf(int page, int row, int column, int attr, const char* buffer, windows_box box) {
  // A buffer that would reach the right border is cut just inside it.
  int n = TextLength(buffer, kMaxBufferScan);
  // With width 50 and column 10, a text of 60 characters is cut to 39 and ends in column 48, next
  // to the border in 49. A column at or past the border leaves nothing to write.
  if (n + column >= box.width) n = box.width - column - 1;
  for (int k = 0; k < n; ++k) {
    uint8_t character = static_cast<uint8_t>(buffer[k]);
    if (character < 0x20) character = ' ';
    put(page, box.row + row, box.col + column + k, character, static_cast<uint8_t>(attr));
  }
}

void Toolkit::PrintMenuString(int page, MENU_STRING menu) {
  const int count = menu.count > kMenuItems ? kMenuItems : menu.count;
  const bool framed = menu.frame != kNoFrame;
  // kNoFrame also yields a valid set here (15 % 10 = 5), but it is not used when framed is false.
  const uint8_t* f = FrameSet(menu.frame);
  const bool dimShadow = framed && (menu.frame & kShadowDim) != 0;
  const bool halfBlock = framed && (menu.frame & kShadowHalfBlock) != 0;
  const uint8_t a = static_cast<uint8_t>(menu.attr);
  const int first = count > 0 ? TextLength(menu.items[0], kMaxText) : 0;

  // The shadow cells that follow a right border at column x.
  auto rowShadow = [&](int row, int x) {
    if (dimShadow) {
      dim(page, row, x + 1, a);
      dim(page, row, x + 2, a);
    } else if (halfBlock) {
      dim(page, row, x + 1, a);
    }
  };

  if (framed) {
    put(page, menu.row - 1, menu.col - 1, f[kFrameTopLeft], a);
    for (int k = 0; k < first; ++k) put(page, menu.row - 1, menu.col + k, f[kFrameTop], a);
    put(page, menu.row - 1, menu.col + first, f[kFrameTopRight], a);
  }
  int row = menu.row, column = menu.col;
  for (int i = 0; i < count; ++i) {
    const int length = TextLength(menu.items[i], kMaxText);
    if (framed) put(page, row, column - 1, f[kFrameLeft], a);
    putText(page, row, column, menu.items[i], a, kMaxText);
    if (framed) {
      put(page, row, column + length, f[kFrameRight], a);
      rowShadow(row, column + length);
    }
    if (menu.vertical == 1) {
      ++row;
    } else {
      column += length;
    }
  }
  // In a stacked list, row is now one below the last item. Initial_string has items of width 14 on
  // rows 3 and 4, so its bottom border is on row 5 from column 1 to 16, and the dimmed cells below
  // it are columns 3 to 18 of row 6.
  if (framed) {
    put(page, row, column - 1, f[kFrameBottomLeft], a);
    for (int k = 0; k < first; ++k) put(page, row, column + k, f[kFrameBottom], a);
    put(page, row, column + first, f[kFrameBottomRight], a);
    rowShadow(row, column + first);
    if (dimShadow) {
      for (int x = column + 1; x <= column + first + 2; ++x) dim(page, row + 1, x, a);
    } else if (halfBlock) {
      for (int x = column + 1; x <= column + first + 1; ++x) put(page, row + 1, x, kUpperHalfBlock, kHalfBlockAttr);
    }
  }
}

// Walks the items as PrintMenuString does; if one layout changes, the other has to follow. Index 3
// of Main_menu_string gives column 1 + 11 + 8 + 7 = 27. On false, row and column stay unset, so
// callers must return.
bool Toolkit::itemPosition(const MENU_STRING& menu, int index, int& row, int& column) {
  const int count = menu.count > kMenuItems ? kMenuItems : menu.count;
  if (index < 0 || index >= count) return false;
  row = menu.row;
  column = menu.col;
  for (int i = 0; i < index; ++i) {
    if (menu.vertical == 1) {
      ++row;
    } else {
      column += TextLength(menu.items[i], kMaxText);
    }
  }
  return true;
}

void Toolkit::PrintMenuBar(int page, int index, int on, MENU_STRING menu) {
  int row, column;
  if (!itemPosition(menu, index, row, column)) return;
  const uint8_t a = static_cast<uint8_t>(on != 0 ? menu.hilite : menu.attr);
  putText(page, row, column, menu.items[index], a, kMaxText);
}

void Toolkit::PrintSelectItem(int page, int index, int mark, MENU_STRING menu) {
  int row, column;
  if (!itemPosition(menu, index, row, column)) return;
  // The mark overwrites the item's third character, so the text should have a blank there.
  // PrintMenuBar rewrites the whole text, so a mark has to be drawn again after it.
  if (mark != 0) {
    put(page, row, column + 2, '*', static_cast<uint8_t>(menu.hilite));
  } else {
    put(page, row, column + 2, ' ', static_cast<uint8_t>(menu.attr));
  }
}

void Toolkit::SaveVgaPage(int page, int slot) {
  if (slot < 0 || slot >= kSaveSlots) return;
  // The index runs on past column 79 through rows 0 to 23: i = 160 is row 2, column 0, stored for
  // slot 1 at 160 * 5 + 1 = 801.
  for (int i = 0; i < kSavedCells; ++i) {
    const int index = CellIndex(page, 0, i);
    vga_save_buf[i * kSaveSlots + slot] = index >= 0 ? screen().getCell(index) : 0;
  }
}

// The slot keeps its content, so it can be restored repeatedly. One that was never saved holds
// zeros and would overwrite rows 0 to 23 with them.
void Toolkit::RestoreVgaPage(int page, int slot) {
  if (slot < 0 || slot >= kSaveSlots) return;
  for (int i = 0; i < kSavedCells; ++i) {
    const uint16_t cell = vga_save_buf[i * kSaveSlots + slot];
    put(page, 0, i, static_cast<uint8_t>(cell & 0xFF), static_cast<uint8_t>(cell >> 8));
  }
}

void Toolkit::DumpBuf(int page, uint16_t row, uint16_t column, const uint8_t* buffer, uint16_t attr, uint16_t count) {
  if (buffer == nullptr) return;
  if (column > Screen::kColumns) column = Screen::kColumns;
  const uint8_t a = static_cast<uint8_t>(attr);
  int y = row;
  // Sixteen bytes make a line of 48 columns. Byte 64 starts the fifth line, which falls on row + 5
  // because of the blank row.
  for (int i = 0; i < count; ++i) {
    const int inLine = i % 16;
    if (i > 0 && inLine == 0) {
      ++y;
      if ((i / 16) % 4 == 0) ++y;  // a blank row after every fourth line
    }
    const int x = column + inLine * 3;
    put(page, y, x, static_cast<uint8_t>(ascii_table[buffer[i] >> 4]), a);
    put(page, y, x + 1, static_cast<uint8_t>(ascii_table[buffer[i] & 0x0F]), a);
    put(page, y, x + 2, inLine == 7 ? '-' : ' ', a);
  }
}

void Toolkit::CursorShape(uint8_t startLine, uint8_t endLine) {
  screen().setCursorShape(startLine, endLine);
}

int Toolkit::BeepSound(int mode) {
  if (mode == 0) {
    speaker_.toneOff();
    return 0;
  }
  // Blocks for 3 * (600 + 400) = 3000 ms before returning; a later call with mode 0 has to stop
  // the last tone.
  for (int k = 0; k < 3; ++k) {
    speaker_.toneOn(700);
    clock_.waitMs(600);
    speaker_.toneOn(200);
    clock_.waitMs(400);
  }
  speaker_.toneOn(700);
  return 0;
}

void Toolkit::Change2Ascii(uint8_t byte, char* output) {
  output[0] = ascii_table[byte >> 4];
  output[1] = ascii_table[byte & 0x0F];
}

void Toolkit::ClearBuffer(char* buffer, uint8_t value, int count) {
  // A negative count would turn into a huge size_t in memset.
  if (buffer == nullptr || count <= 0) return;
  std::memset(buffer, value, static_cast<size_t>(count));
}

void Toolkit::CopyStrToBuf(int mode, char* destination, const char* source) {
  // This is the largest size_t value, so the capacity test never stops the copy.
  CopyStrToBuf(mode, destination, source, static_cast<size_t>(-1));
}

// No zero is written, so a caller who needs one clears the destination beforehand. With capacity 4
// and mode 1, the source "ABCD" gives "(ABC": the closing bracket is dropped as well.
void Toolkit::CopyStrToBuf(int mode, char* destination, const char* source, size_t capacity) {
  if (destination == nullptr) return;
  size_t at = 0;
  auto emit = [&](char c) {
    if (at < capacity) destination[at++] = c;
  };
  if (mode != 0) emit('(');
  for (const char* p = source; p != nullptr && *p != '\0' && at < capacity; ++p) emit(*p);
  if (mode != 0) emit(')');
}

int Toolkit::GetKey() {
  console_.screen().flush();
  return console_.keyboard().getKey();
}

bool Toolkit::KeyWaiting() {
  console_.screen().flush();
  return console_.keyboard().keyWaiting();
}

void Toolkit::WaitKey() {
  // An unread scan code would otherwise be taken by the next GetKey as a plain key.
  if (GetKey() == key::kExtended) GetKey();
}

}  // namespace morva
