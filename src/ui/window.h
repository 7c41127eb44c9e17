// The text-mode window toolkit: framed windows with shadows, full-width bars,
// menus with one highlighted item, texts and value fields placed inside
// windows, push-button labels, hex dumps, whole-screen save slots, the
// cursor shape and the speaker alarm. Every call writes character and
// attribute cells straight into the 80x25 screen of the console; nothing is
// clipped except where a call says so, and no cell outside the screen is
// ever written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace morva {

// A window rectangle. The bottom border lies on row + height, so the window
// covers height + 1 rows; width counts both borders.
struct windows_box {
  int32_t row;
  int32_t col;
  uint8_t height;
  uint8_t width;
  int32_t attr;
  // Low nibble: frame set; 0x40: half-block shadow; 0x80: dimming shadow.
  uint8_t style;
};

// A text placed relative to a window's top-left corner (absolute for bars).
struct windows_string {
  int32_t row;
  int32_t col;
  int32_t attr;
  const char* text;
};

constexpr int kMenuItems = 40;

// A menu or selection list. An item's length is its width on screen.
struct MENU_STRING {
  int32_t row;
  int32_t col;
  int32_t attr;
  int32_t hilite;
  uint8_t vertical;  // 1: stacked; anything else: side by side
  uint8_t frame;     // 0xFF: none; else frame set | shadow bits as in style
  uint8_t count;     // at most kMenuItems
  const char* items[kMenuItems];
};

// Shadow bits of windows_box::style and MENU_STRING::frame.
constexpr uint8_t kShadowHalfBlock = 0x40;
constexpr uint8_t kShadowDim = 0x80;
constexpr uint8_t kNoFrame = 0xFF;

// Glyph positions inside one frame set.
enum FramePart {
  kFrameTop,
  kFrameTopRight,
  kFrameRight,
  kFrameBottomRight,
  kFrameBottom,
  kFrameBottomLeft,
  kFrameLeft,
  kFrameTopLeft,
  kFrameFill
};

constexpr int kFrameSets = 10;
extern const uint8_t windows_frame_type[kFrameSets][9];

// The hexadecimal digits every screen shows.
extern const char ascii_table[17];

// The window catalogue.
extern const windows_box Main_win;
extern const windows_box SEL_hex_win;
extern const windows_box SEL_info_win;
extern const windows_box SDR_hex_win;
extern const windows_box SDR_info_win;
extern const windows_box FRU_sel_win;
extern const windows_box FRU_info_win;
extern const windows_box BMC_sel_win;
extern const windows_box BMC_info_win;
extern const windows_box Two_win_1;
extern const windows_box Two_win_2;
extern const windows_box SELECT_win;
extern const windows_box About_Fun_win;
extern const windows_box No_Fun_win;
extern const windows_box No_Fun_win_1;

// The push-button labels, 8 characters each, placed with an offset.
extern const windows_string OK_string;
extern const windows_string OK_1_string;
extern const windows_string Cancel_string;
extern const windows_string Cancel_1_string;
extern const windows_string Success_string;
extern const windows_string Fail_string;

class Toolkit {
 public:
  // Save slots of rows 0-23 (row 24 is never saved), interleaved cell by
  // cell: cell i of slot s is vga_save_buf[i * kSaveSlots + s].
  static constexpr int kSaveSlots = 5;
  static constexpr int kSavedCells = 24 * Screen::kColumns;
  // Cell index of a page: page * kPageCells + row * 80 + column.
  static constexpr int kPageCells = 4096;

  Toolkit(Console& console, Speaker& speaker, Clock& clock);

  void DrawWindow(int page, windows_box box);
  void PrintString(int page, uint16_t row, uint16_t column, const char* text, unsigned attr);
  void PrintStringLineBar(int page, windows_string s);
  void PrintWindowsString(int page, int button, windows_box box, windows_string s);
  void PrintWindowsStr(int page, int rowOffset, int columnOffset, int button, windows_box box, windows_string s);
  void PrintWindowsBuf(int page, int row, int column, int attr, const char* buffer, windows_box box);
  void PrintMenuString(int page, MENU_STRING menu);
  void PrintMenuBar(int page, int index, int on, MENU_STRING menu);
  void PrintSelectItem(int page, int index, int mark, MENU_STRING menu);
  void SaveVgaPage(int page, int slot);
  void RestoreVgaPage(int page, int slot);
  void DumpBuf(int page, uint16_t row, uint16_t column, const uint8_t* buffer, uint16_t attr, uint16_t count);
  void CursorShape(uint8_t startLine, uint8_t endLine);
  void CursorOn() { CursorShape(11, 12); }
  void CursorOff() { CursorShape(0x20, 0); }
  // Plays the alarm and leaves the tone on; mode 0 silences it. Returns 0.
  int BeepSound(int mode);

  // Two upper-case hex digits into output[0..1], no terminating zero.
  static void Change2Ascii(uint8_t byte, char* output);
  static void ClearBuffer(char* buffer, uint8_t value, int count);
  // Copies the source's characters (without its zero) to the destination,
  // enclosed in "(" and ")" when mode is non-zero. The caller's destination
  // must hold them; the second form never writes more than `capacity` bytes.
  static void CopyStrToBuf(int mode, char* destination, const char* source);
  static void CopyStrToBuf(int mode, char* destination, const char* source, size_t capacity);

  // Key input for every screen: the screen is flushed first, so whatever
  // was drawn is visible before the key is read. An extended key reads as 0,
  // then its scan code.
  int GetKey();
  bool KeyWaiting();
  // Waits for one key, an extended key's scan code included.
  void WaitKey();

  uint16_t vga_save_buf[kSavedCells * kSaveSlots] = {};

 private:
  Screen& screen() { return console_.screen(); }
  // One cell by page and position; cells off the screen are dropped.
  void put(int page, int row, int column, uint8_t character, uint8_t attr);
  // Keeps the cell's character; its attribute becomes attr's foreground
  // colour 0-7 on black.
  void dim(int page, int row, int column, uint8_t attr);
  // Writes up to `limit` characters of text from (row, column) onward.
  void putText(int page, int row, int column, const char* text, uint8_t attr, int limit);
  void buttonShadow(int page, int row, int column, int length, uint8_t attr);
  // Screen position of item `index` of a menu; false when past its count.
  static bool itemPosition(const MENU_STRING& menu, int index, int& row, int& column);

  Console& console_;
  Speaker& speaker_;
  Clock& clock_;
};

}  // namespace morva
