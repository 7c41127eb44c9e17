// The window toolkit, checked cell by cell on the memory screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/memory_console.h"
#include "sim/virtual_clock.h"
#include "ui/window.h"

namespace morva {
namespace {

// A screen that also counts writes outside the 80x25 cells.
class CountingScreen : public sim::MemoryScreen {
 public:
  // Counts a bad index before the base class sees it. The toolkit has to keep its own indexes
  // within 0 to kCells - 1, so a test can demand that `outside` stays 0.
  void putCell(int index, uint8_t character, uint8_t attribute) override {
    if (index < 0 || index >= kCells) ++outside;
    ++writes;
    MemoryScreen::putCell(index, character, attribute);
  }
  int outside = 0;
  int writes = 0;
};

class TestConsole : public Console {
 public:
  bool openScreen(std::string&) override { return true; }
  void closeScreen() override {}
  Screen& screen() override { return cells; }
  Keyboard& keyboard() override { return keys; }
  CountingScreen cells;
  sim::ScriptedKeyboard keys;
};

class RecordingSpeaker : public Speaker {
 public:
  explicit RecordingSpeaker(sim::VirtualClock& clock) : clock_(clock) {}
  // Each event carries the virtual time, which lets a test work out how long a tone lasted.
  void toneOn(unsigned hertz) override { events.push_back({hertz, clock_.elapsedMs()}); }
  void toneOff() override { events.push_back({0, clock_.elapsedMs()}); }
  struct Event {
    unsigned hertz;  // 0: off
    uint64_t atMs;
  };
  std::vector<Event> events;

 private:
  sim::VirtualClock& clock_;
};

class ToolkitTest : public ::testing::Test {
 protected:
  // Fills the screen with a pattern of letters in a colourful attribute, so
  // that every change a call makes shows.
  void fillWithText(uint8_t attr = 0x4E) {
    for (int i = 0; i < Screen::kCells; ++i) screen().putCell(i, static_cast<uint8_t>('a' + i % 26), attr);
  }
  CountingScreen& screen() { return console.cells; }
  uint8_t ch(int row, int col) { return screen().charAt(row, col); }
  uint8_t at(int row, int col) { return screen().attrAt(row, col); }
  // Has to match the formula in fillWithText. The letters repeat after 26 cells, so row 1 begins
  // with 'c', because 80 % 26 is 2.
  uint8_t original(int row, int col) { return static_cast<uint8_t>('a' + (row * 80 + col) % 26); }
  // Number of cells that differ from the filled pattern.
  int changedCells() {
    // Valid only after fillWithText with its default attribute 0x4E. A cell rewritten with the
    // same letter and attribute does not count as changed.
    int n = 0;
    for (int r = 0; r < Screen::kRows; ++r)
      for (int c = 0; c < Screen::kColumns; ++c) n += ch(r, c) != original(r, c) || at(r, c) != 0x4E;
    return n;
  }

  TestConsole console;
  sim::VirtualClock clock;
  RecordingSpeaker speaker{clock};
  // Built from the three members above, which therefore have to be declared first.
  Toolkit ui{console, speaker, clock};
};

TEST_F(ToolkitTest, MainWinCoversRowsTwoToTwentyTwoOnly) {
  fillWithText();
  ui.DrawWindow(0, Main_win);
  // The menu keeps its title, menu bar and status bar in rows 0, 1 and 23, so a window that
  // spilled over would wipe them out.
  for (int row : {0, 1, 23, 24}) {
    for (int c = 0; c < 80; ++c) {
      ASSERT_EQ(ch(row, c), original(row, c)) << row << "," << c;
      ASSERT_EQ(at(row, c), 0x4E);
    }
  }
  EXPECT_EQ(ch(2, 0), 0xC9);
  EXPECT_EQ(ch(2, 1), 0xCD);
  EXPECT_EQ(ch(2, 79), 0xBB);
  EXPECT_EQ(ch(22, 0), 0xC8);
  EXPECT_EQ(ch(22, 40), 0xCD);
  EXPECT_EQ(ch(22, 79), 0xBC);
  for (int r = 3; r <= 21; ++r) {
    EXPECT_EQ(ch(r, 0), 0xBA);
    EXPECT_EQ(ch(r, 79), 0xBA);
    EXPECT_EQ(screen().text(r, 1, 78), std::string(78, ' '));
  }
  for (int r = 2; r <= 22; ++r)
    for (int c = 0; c < 80; ++c) ASSERT_EQ(at(r, c), 0x17);
}

TEST_F(ToolkitTest, AllTenFrameSets) {
  // top-left, top, top-right, left, right, bottom-left, bottom, bottom-right
  const uint8_t expected[kFrameSets][8] = {
      {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9}, {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC},
      {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE}, {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD},
      {0xC9, 0xCD, 0xB8, 0xBA, 0xB3, 0xC8, 0xCD, 0xBE}, {0xD5, 0xCD, 0xBB, 0xB3, 0xBA, 0xD4, 0xCD, 0xBC},
      {0xDA, 0xC4, 0xB7, 0xB3, 0xBA, 0xD4, 0xCD, 0xBC}, {0xD5, 0xCD, 0xBB, 0xB3, 0xBA, 0xC0, 0xC4, 0xBD},
      {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9}, {0xC9, 0xCD, 0xB8, 0xBA, 0xB3, 0xD3, 0xC4, 0xD9},
  };
  for (int set = 0; set < kFrameSets; ++set) {
    SCOPED_TRACE(set);
    fillWithText();
    // The third field is the distance from the top row to the bottom row, while the fourth is the
    // number of columns. 3 and 6 from row 5, column 10 therefore give rows 5 to 8 and columns 10
    // to 15.
    ui.DrawWindow(0, windows_box{5, 10, 3, 6, 0x1E, static_cast<uint8_t>(set)});
    // One cell for each part of the frame, in the order of the table above: corner, edge, corner,
    // the two sides, then corner, edge, corner.
    const uint8_t got[8] = {ch(5, 10), ch(5, 12), ch(5, 15), ch(6, 10), ch(7, 15), ch(8, 10), ch(8, 13), ch(8, 15)};
    EXPECT_EQ(std::memcmp(got, expected[set], 8), 0);
    EXPECT_EQ(windows_frame_type[set][kFrameFill], ' ');
    EXPECT_EQ(ch(6, 11), ' ');
    EXPECT_EQ(at(8, 15), 0x1E);
    // 4 rows of 6 cells and nothing else.
    EXPECT_EQ(changedCells(), 24);
  }
}

TEST_F(ToolkitTest, DimmingShadowOfDialogOverText) {
  fillWithText();
  ui.DrawWindow(0, No_Fun_win);  // rows 7-17, columns 22-56
  // This comes to 0x07, light grey on black, for each shadowed cell. The cell's own colours do not
  // enter into it: masking 0x4E the same way would give 0x06.
  const uint8_t dimmed = 0x7F & 0x07;
  // The shadow lies two columns to the right and one row down, so it starts a row below the top
  // border and, along the bottom, two columns in from the left.
  for (int r = 8; r <= 17; ++r) {
    for (int c : {57, 58}) {
      EXPECT_EQ(ch(r, c), original(r, c));
      EXPECT_EQ(at(r, c), dimmed) << r << "," << c;
    }
    EXPECT_EQ(at(r, 59), 0x4E);
  }
  for (int c = 24; c <= 58; ++c) {
    EXPECT_EQ(ch(18, c), original(18, c));
    EXPECT_EQ(at(18, c), dimmed) << c;
  }
  EXPECT_EQ(at(18, 23), 0x4E);
  EXPECT_EQ(at(18, 59), 0x4E);
  EXPECT_EQ(at(7, 57), 0x4E);  // beside the top border: no shadow
  EXPECT_EQ(ch(7, 22), 0xDA);
  EXPECT_EQ(ch(17, 56), 0xBC);
  // The window has 11 rows of 35 cells, the side shadow 10 rows of 2 and the bottom shadow 35
  // cells, 440 in all.
  EXPECT_EQ(changedCells(), 11 * 35 + 10 * 2 + 35);
}

TEST_F(ToolkitTest, HalfBlockShadowAlone) {
  fillWithText();
  // In the last field the low bits choose the frame set, here 0, and 0x40 asks for the half-block
  // shadow. The next test's 0xC0 adds dimming to it.
  ui.DrawWindow(0, windows_box{5, 10, 4, 8, 0x1F, 0x40});  // rows 5-9, columns 10-17
  EXPECT_EQ(ch(5, 18), 0xDC);
  // A black foreground on the window's own background: 0x1F keeps its high digit and becomes 0x10.
  // The lower half block then looks like a shadow that starts halfway down the row.
  EXPECT_EQ(at(5, 18), 0x10);
  for (int r = 6; r <= 9; ++r) {
    EXPECT_EQ(ch(r, 18), original(r, 18));
    EXPECT_EQ(at(r, 18), 0x07);
    EXPECT_EQ(at(r, 19), 0x4E);
  }
  for (int c = 11; c <= 18; ++c) {
    EXPECT_EQ(ch(10, c), 0xDF) << c;
    EXPECT_EQ(at(10, c), 0x10);
  }
  EXPECT_EQ(at(10, 10), 0x4E);
  EXPECT_EQ(at(10, 19), 0x4E);
  // 40 cells of window, one half block beside the top border, four dimmed cells down the side and
  // eight half blocks below.
  EXPECT_EQ(changedCells(), 5 * 8 + 1 + 4 + 8);
}

TEST_F(ToolkitTest, HalfBlockShadowWithDimming) {
  fillWithText();
  ui.DrawWindow(0, windows_box{5, 10, 4, 8, 0x1F, 0xC0});
  EXPECT_EQ(ch(5, 18), 0xDC);
  EXPECT_EQ(at(5, 18), 0x10);
  EXPECT_EQ(at(5, 19), 0x4E);
  for (int r = 6; r <= 9; ++r) {
    for (int c : {18, 19}) {
      EXPECT_EQ(ch(r, c), original(r, c));
      EXPECT_EQ(at(r, c), 0x07);
    }
  }
  EXPECT_EQ(ch(10, 11), 0xDF);
  EXPECT_EQ(at(10, 11), 0x10);
  // Half blocks would cover columns 11 to 18 and dimming covers 12 to 19. Where both fall on a
  // cell the dimming wins and the old text stays readable, which leaves a single half block at
  // column 11.
  for (int c = 12; c <= 19; ++c) {
    EXPECT_EQ(ch(10, c), original(10, c)) << c;
    EXPECT_EQ(at(10, c), 0x07);
  }
  EXPECT_EQ(at(10, 10), 0x4E);
  EXPECT_EQ(at(10, 20), 0x4E);
}

TEST_F(ToolkitTest, WindowsBufClipsInsideTheRightBorder) {
  fillWithText();
  std::string line(40, 'V');
  // A line break inside a value has to show as a blank and must not end the text or move it to
  // another row.
  line[3] = '\n';
  ui.PrintWindowsBuf(0, 5, 22, 0x1D, line.c_str(), SDR_info_win);  // 50 wide at column 30
  // Offset 22 in a window at column 30 is column 52. The border is at 79, so columns 52 to 78 take
  // 27 of the 40 characters.
  EXPECT_EQ(changedCells(), 27);
  EXPECT_EQ(screen().text(7, 52, 27), "VVV VVVVVVVVVVVVVVVVVVVVVVV");
  EXPECT_EQ(at(7, 78), 0x1D);
  EXPECT_EQ(at(7, 79), 0x4E);
  // A short value is not padded.
  fillWithText();
  ui.PrintWindowsBuf(0, 2, 18, 0x1D, "12", SDR_info_win);
  EXPECT_EQ(changedCells(), 2);
  // A column at or past the border writes nothing.
  fillWithText();
  // Offset 49 is the border itself, 30 + 49 = 79, the first offset at which nothing may be
  // written.
  ui.PrintWindowsBuf(0, 2, 49, 0x1D, "x", SDR_info_win);
  ui.PrintWindowsBuf(0, 2, 200, 0x1D, "xyz", SDR_info_win);
  EXPECT_EQ(changedCells(), 0);
}

TEST_F(ToolkitTest, DumpBufOfHundredBytes) {
  uint8_t bytes[100];
  for (int i = 0; i < 100; ++i) bytes[i] = static_cast<uint8_t>(i * 3);
  fillWithText();
  // A line holds 16 bytes at three cells each, two hex digits and a separator, so it is 48 cells
  // wide.
  ui.DumpBuf(0, 3, 31, bytes, 0x1D, 100);
  auto expectedLine = [&](int first, int count) {
    std::string s;
    for (int k = 0; k < count; ++k) {
      char hex[2];
      Toolkit::Change2Ascii(bytes[first + k], hex);
      // Change2Ascii writes two characters and no terminator, so the length is given here. A dash
      // follows the eighth byte of a line and splits it in halves.
      s += std::string(hex, 2) + (k == 7 ? "-" : " ");
    }
    return s;
  };
  const int rows[7] = {3, 4, 5, 6, 8, 9, 10};  // a blank row after the fourth line
  for (int line = 0; line < 6; ++line) EXPECT_EQ(screen().text(rows[line], 31, 48), expectedLine(line * 16, 16));
  // Six full lines use 96 bytes; the last four make a line of 12 cells, and the screen to the
  // right of it is left as it was.
  EXPECT_EQ(screen().text(10, 31, 12), expectedLine(96, 4));
  EXPECT_EQ(screen().text(3, 31, 30), "00 03 06 09 0C 0F 12 15-18 1B ");
  EXPECT_EQ(ch(7, 31), original(7, 31));
  EXPECT_EQ(at(10, 43), 0x4E);
  EXPECT_EQ(changedCells(), 6 * 48 + 12);
  EXPECT_EQ(at(9, 50), 0x1D);
}

// A restore covers rows 0 to 23 and leaves the last row alone, so text written there since the
// save survives. The six changed cells at the end are the letters of "status".
TEST_F(ToolkitTest, RestoreKeepsRowTwentyFour) {
  fillWithText();
  ui.SaveVgaPage(0, 3);
  ui.PrintString(0, 24, 0, "status", 0x70);
  ui.PrintString(0, 10, 5, "covered", 0x70);
  ui.RestoreVgaPage(0, 3);
  EXPECT_EQ(screen().text(24, 0, 6), "status");
  EXPECT_EQ(ch(10, 5), original(10, 5));
  EXPECT_EQ(at(10, 5), 0x4E);
  EXPECT_EQ(changedCells(), 6);
}

// The slots share one buffer in which the copies of a cell lie side by side: cell i of slot s is
// at i * kSaveSlots + s, with the character in the low byte and the attribute in the high byte.
TEST_F(ToolkitTest, SaveSlotsAreIndependentAndInterleaved) {
  fillWithText();
  ui.SaveVgaPage(0, 0);
  ui.DrawWindow(0, Main_win);
  ui.SaveVgaPage(0, 4);
  ui.RestoreVgaPage(0, 0);
  EXPECT_EQ(changedCells(), 0);
  ui.RestoreVgaPage(0, 4);
  EXPECT_EQ(ch(2, 0), 0xC9);
  // Cell 2 * 80 of slot 4 and of slot 0.
  EXPECT_EQ(ui.vga_save_buf[160 * Toolkit::kSaveSlots + 4], 0xC9 | 0x17 << 8);
  EXPECT_EQ(ui.vga_save_buf[160 * Toolkit::kSaveSlots + 0], original(2, 0) | 0x4E << 8);
  // A restore does not empty the slot; a slot outside 0-4 is ignored.
  ui.RestoreVgaPage(0, 0);
  ui.RestoreVgaPage(0, 0);
  EXPECT_EQ(changedCells(), 0);
  // With the slots interleaved, slot 5 would land on the next cell's slot 0 and quietly overwrite
  // another save, so the number has to be checked before it is used.
  ui.SaveVgaPage(0, 5);
  ui.RestoreVgaPage(0, -1);
  EXPECT_EQ(changedCells(), 0);
}

TEST_F(ToolkitTest, BoxDrawingBytesTakeTheLineAttribute) {
  fillWithText();
  // The string's row and column count from the window's corner: row 3 in a window at row 2 is
  // screen row 5. The blank after \xC4 also ends the hex escape.
  ui.PrintWindowsString(0, 0, Main_win, windows_string{3, 2, 0x13, "\xB3 \xC3\xC4 Clear"});
  EXPECT_EQ(screen().text(5, 2, 10), "\xB3 \xC3\xC4 Clear");
  for (int c = 2; c < 12; ++c) EXPECT_EQ(at(5, c), 0x13);
  EXPECT_EQ(changedCells(), 10);
}

TEST_F(ToolkitTest, ButtonShadowIsBlackOnTheWindowBackground) {
  fillWithText();
  // Row 8 and column 5 are added to the window's corner at row 7, column 22. The 1 after them asks
  // for the button's shadow; the second call below passes 0 and draws the text alone.
  ui.PrintWindowsStr(0, 8, 5, 1, No_Fun_win, OK_string);  // at row 15, column 27
  EXPECT_EQ(screen().text(15, 27, 8), "   OK   ");
  EXPECT_EQ(at(15, 27), 0x2F);
  EXPECT_EQ(ch(15, 35), 0xDC);
  // The high digit is the background of the window, not that of the button, whose own attribute is
  // 0x2F.
  EXPECT_EQ(at(15, 35), 0x70);
  for (int c = 28; c <= 35; ++c) {
    EXPECT_EQ(ch(16, c), 0xDF);
    EXPECT_EQ(at(16, c), 0x70);
  }
  EXPECT_EQ(changedCells(), 8 + 1 + 8);
  fillWithText();
  ui.PrintWindowsStr(0, 8, 5, 0, No_Fun_win, OK_string);
  EXPECT_EQ(changedCells(), 8);
}

TEST_F(ToolkitTest, TextsAreCutAtEightyCharacters) {
  const std::string wide(100, 'w');
  fillWithText();
  // The text starts at column 0, so a cut at 80 fills exactly one row; uncut, it would change 100
  // cells and run on into the next row.
  ui.PrintWindowsString(0, 0, windows_box{0, 0, 0, 0, 0, 0}, windows_string{3, 0, 0x1F, wide.c_str()});
  EXPECT_EQ(changedCells(), 80);
  const char* items[] = {wide.c_str()};
  MENU_STRING menu{3, 0, 0x1F, 0x2F, 1, kNoFrame, 1, {}};
  menu.items[0] = items[0];
  fillWithText();
  ui.PrintMenuBar(0, 0, 1, menu);
  EXPECT_EQ(changedCells(), 80);
  // Side by side, an item past a long one starts 80 columns on.
  menu.vertical = 0;
  menu.count = 2;
  menu.items[1] = "next";
  ui.PrintMenuBar(0, 1, 1, menu);
  // The long item starts at row 3, column 0 and counts as 80 columns, so the next one begins at
  // row 4, column 0.
  EXPECT_EQ(screen().text(4, 0, 4), "next");
}

TEST_F(ToolkitTest, PrintStringIsNotClippedButStaysOnTheScreen) {
  fillWithText();
  ui.PrintString(0, 3, 78, "abcd", 0x70);  // runs on into row 4
  EXPECT_EQ(screen().text(3, 78, 2), "ab");
  EXPECT_EQ(screen().text(4, 0, 2), "cd");
  ui.PrintString(0, 5, 200, "Z", 0x70);  // a column above 80 counts as 80
  // Row 5 with the column held to 80 is cell 5 * 80 + 80 = 480, the first cell of row 6.
  EXPECT_EQ(ch(6, 0), 'Z');
  ui.PrintString(0, 24, 75, "0123456789", 0x70);  // the rest falls off the screen
  EXPECT_EQ(screen().text(24, 75, 5), "01234");
  // Five of the ten digits fit before cell 2000. The toolkit itself has to stop there and not rely
  // on the screen to drop the rest.
  EXPECT_EQ(screen().outside, 0);
}

TEST_F(ToolkitTest, LineBarPaintsTheWholeRow) {
  fillWithText();
  ui.PrintStringLineBar(0, windows_string{23, 1, 0x34, "Hello"});
  // One blank before the start column, five letters and 74 blanks after them make up the 80
  // columns.
  EXPECT_EQ(screen().text(23), " Hello" + std::string(74, ' '));
  for (int c = 0; c < 80; ++c) EXPECT_EQ(at(23, c), 0x34);
  EXPECT_EQ(changedCells(), 80);
}

TEST_F(ToolkitTest, MenuBarMovesTheHighlightAndIgnoresIndexAtCount) {
  MENU_STRING bar{1, 1, 0x31, 0x24, 0, kNoFrame, 3, {" One ", "  Two  ", " 3 "}};
  fillWithText();
  ui.PrintMenuString(0, bar);
  EXPECT_EQ(screen().text(1, 1, 15), " One   Two   3 ");
  EXPECT_EQ(changedCells(), 15);
  ui.PrintMenuBar(0, 2, 1, bar);
  // Items follow each other without a gap. Widths 5 and 7 from column 1 put the third item at 1 +
  // 5 + 7 = 13, so column 12 still belongs to the second and keeps the normal attribute.
  EXPECT_EQ(at(1, 13), 0x24);
  EXPECT_EQ(at(1, 15), 0x24);
  EXPECT_EQ(at(1, 12), 0x31);
  ui.PrintMenuBar(0, 2, 0, bar);
  EXPECT_EQ(at(1, 13), 0x31);
  // Past the count nothing is drawn, however the list looks after it.
  sim::MemoryScreen before = screen();
  ui.PrintMenuBar(0, 3, 1, bar);
  ui.PrintMenuBar(0, 200, 1, bar);
  ui.PrintMenuBar(0, -1, 1, bar);
  ui.PrintSelectItem(0, 3, 1, bar);
  EXPECT_EQ(screen().text(1), before.text(1));
  for (int c = 0; c < 80; ++c) EXPECT_EQ(at(1, c), before.attrAt(1, c));
}

TEST_F(ToolkitTest, SelectMarkSitsBetweenTheBrackets) {
  MENU_STRING list{9, 28, 0x13, 0x34, 1, 0x88, 2, {" [ ] KCS  Interface ", " [ ] SMIC Interface "}};
  ui.PrintMenuString(0, list);
  // An item at column 28 has its brackets at 29 and 31. The mark goes to column 30, and that
  // single cell takes the highlight attribute while the brackets keep the normal one.
  ui.PrintSelectItem(0, 1, 1, list);
  EXPECT_EQ(screen().text(10, 28, 6), " [*] S");
  EXPECT_EQ(at(10, 30), 0x34);
  EXPECT_EQ(at(10, 29), 0x13);
  ui.PrintSelectItem(0, 1, 0, list);
  EXPECT_EQ(screen().text(10, 28, 6), " [ ] S");
  EXPECT_EQ(at(10, 30), 0x13);
}

TEST_F(ToolkitTest, FramedMenuShadows) {
  // A two-item list in frame set 0 on rows 3-6, columns 9-13; the shadow
  // runs down the right from row 4 and along row 7 from column 11.
  const struct {
    uint8_t frame;
    int sideCells;  // dimmed cells right of each row's border
    int belowLast;  // last column of the row below
    bool halfBlocks;
  } cases[] = {{0x40, 1, 14, true}, {0x80, 2, 15, false}, {0xC0, 2, 15, false}};
  // With 0x40 alone the side shadow is one cell wide and the bottom row uses half blocks. With
  // 0x80 the side is two cells wide and the bottom is dimmed, and for a menu adding 0x40 to it
  // changes nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    // A menu's row and column are those of its first item, and the frame goes around them: row 4,
    // column 10 puts the corner at row 3, column 9.
    MENU_STRING list{4, 10, 0x5F, 0x34, 1, c.frame, 2, {"abc", "def"}};
    fillWithText();
    ui.PrintMenuString(0, list);
    EXPECT_EQ(screen().text(3, 9, 5), "\xDA\xC4\xC4\xC4\xBF");
    // The literal is split because a, b and c are hex digits and would otherwise be read as part
    // of the escape.
    EXPECT_EQ(screen().text(4, 9, 5),
              "\xB3"
              "abc\xB3");
    EXPECT_EQ(screen().text(6, 9, 5), "\xC0\xC4\xC4\xC4\xD9");
    EXPECT_EQ(at(3, 14), 0x4E);  // beside the top border: no shadow
    for (int r = 4; r <= 6; ++r) {
      for (int x = 14; x < 14 + c.sideCells; ++x) {
        EXPECT_EQ(ch(r, x), original(r, x));
        EXPECT_EQ(at(r, x), 0x07);
      }
      EXPECT_EQ(at(r, 14 + c.sideCells), 0x4E);
    }
    for (int x = 11; x <= c.belowLast; ++x) {
      EXPECT_EQ(ch(7, x), c.halfBlocks ? 0xDF : original(7, x)) << x;
      EXPECT_EQ(at(7, x), c.halfBlocks ? 0x10 : 0x07) << x;
    }
    EXPECT_EQ(at(7, 10), 0x4E);
    EXPECT_EQ(at(7, c.belowLast + 1), 0x4E);
    // For 0x40 this is 20 cells of menu, 3 at the side and 4 below, 27 in all; for 0x80 it is 20 +
    // 6 + 5 = 31.
    EXPECT_EQ(changedCells(), 4 * 5 + 3 * c.sideCells + (c.belowLast - 10));
  }
}

TEST_F(ToolkitTest, HostileGeometryNeverLeavesTheScreen) {
  // Boxes that are too large, of no size, or placed partly or wholly off the screen, some with a
  // frame number past the ten sets. 2000000000 * 80 does not fit in an int, so a row has to be
  // checked before it is turned into a cell index.
  const windows_box boxes[] = {
      {23, 70, 255, 255, 0x7F, 0xC6}, {-5, -5, 10, 10, 0x17, 0x86},   {0, 0, 0, 0, 0x17, 0x0F},
      {24, 79, 1, 1, 0x17, 0xC9},     {-100000, 5, 3, 3, 0x17, 0x80}, {2000000000, 2000000000, 9, 9, 0x17, 0x86},
  };
  for (const windows_box& box : boxes) {
    ui.DrawWindow(0, box);
    ui.PrintWindowsString(0, 1, box, OK_string);
    ui.PrintWindowsBuf(0, 1, 1, 0x1D, "value value value", box);
  }
  MENU_STRING menu{24, 78, 0x5F, 0x34, 0, 0xC8, 255, {}};  // count past the item table, null items
  menu.items[0] = "item";
  ui.PrintMenuString(0, menu);
  for (int k = 0; k < 50; ++k) ui.PrintMenuBar(0, k, 1, menu);
  ui.PrintMenuString(1, menu);  // another page lies beyond the screen
  ui.DrawWindow(3, Main_win);
  ui.SaveVgaPage(7, 0);
  ui.RestoreVgaPage(7, 0);
  uint8_t bytes[256] = {};
  // 256 bytes starting at row 20, column 79 run past the right edge and past the bottom row.
  ui.DumpBuf(0, 20, 79, bytes, 0x1D, 256);
  // What was drawn is not compared; the test asks that no write went outside the cells.
  EXPECT_EQ(screen().outside, 0);
}

TEST_F(ToolkitTest, CursorShapes) {
  ui.CursorOff();
  EXPECT_EQ(screen().cursorStart(), 0x20);
  EXPECT_EQ(screen().cursorEnd(), 0);
  ui.CursorOn();
  EXPECT_EQ(screen().cursorStart(), 11);
  EXPECT_EQ(screen().cursorEnd(), 12);
}

TEST_F(ToolkitTest, BufferHelpers) {
  char out[4] = {'x', 'x', 'x', 'x'};
  Toolkit::Change2Ascii(0xAF, out);
  EXPECT_EQ(std::string(out, 4), "AFxx");
  Toolkit::Change2Ascii(0x05, out);
  EXPECT_EQ(std::string(out, 2), "05");

  char line[12];
  // The fill adds no terminator, so the test sets the last byte itself. CopyStrToBuf adds none
  // either, which is why the blanks after "ab" remain.
  Toolkit::ClearBuffer(line, ' ', 11);
  line[11] = '\0';
  Toolkit::CopyStrToBuf(0, line, "ab");
  EXPECT_STREQ(line, "ab         ");
  // A first argument of 1 puts the text in brackets. With an empty text the two brackets are still
  // written, as the next call shows by replacing "ab".
  Toolkit::CopyStrToBuf(1, line + 3, "OK");
  EXPECT_STREQ(line, "ab (OK)    ");
  Toolkit::CopyStrToBuf(1, line, "");
  EXPECT_STREQ(line, "() (OK)    ");

  char small[6] = {'.', '.', '.', '.', '.', '\0'};
  // The limit of 5 includes the opening bracket: four letters follow it, the closing bracket no
  // longer fits, and the terminator in the sixth byte is left alone.
  Toolkit::CopyStrToBuf(1, small, "a long text from outside", 5);
  EXPECT_STREQ(small, "(a lo");
  // A count of zero or below writes nothing.
  Toolkit::ClearBuffer(small, '-', 0);
  Toolkit::ClearBuffer(small, '-', -3);
  EXPECT_STREQ(small, "(a lo");
}

// One round is 700 Hz for 600 ms and 200 Hz for 400 ms. Three rounds make six events, and the
// seventh turns 700 Hz on again at 3000 ms, so the tone goes on until BeepSound(0) is called.
TEST_F(ToolkitTest, AlarmPlaysThreeTimesAndLeavesTheToneOn) {
  EXPECT_EQ(ui.BeepSound(1), 0);
  ASSERT_EQ(speaker.events.size(), 7u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(speaker.events[2 * k].hertz, 700u);
    EXPECT_EQ(speaker.events[2 * k].atMs, 1000u * k);
    EXPECT_EQ(speaker.events[2 * k + 1].hertz, 200u);
    EXPECT_EQ(speaker.events[2 * k + 1].atMs, 1000u * k + 600);
  }
  EXPECT_EQ(speaker.events[6].hertz, 700u);
  EXPECT_EQ(clock.elapsedMs(), 3000u);
  EXPECT_EQ(ui.BeepSound(0), 0);
  EXPECT_EQ(speaker.events.back().hertz, 0u);
  // Switching the tone off takes no time on the clock.
  EXPECT_EQ(clock.elapsedMs(), 3000u);
}

TEST_F(ToolkitTest, KeysAreReadAfterTheScreenIsFlushed) {
  console.keys.pushExtended(key::kDown);
  const int before = screen().flushes();
  EXPECT_TRUE(ui.KeyWaiting());
  EXPECT_EQ(ui.GetKey(), key::kExtended);
  EXPECT_EQ(ui.GetKey(), key::kDown);
  // One flush for KeyWaiting and one for each GetKey, so what was drawn is visible before the user
  // is asked for a key.
  EXPECT_EQ(screen().flushes(), before + 3);
  console.keys.pushExtended(key::kUp);
  // A scan code left in the queue would be taken for a key of its own by the next read.
  ui.WaitKey();  // takes the scan code with it
  EXPECT_EQ(console.keys.pending(), 0u);
}

}  // namespace
}  // namespace morva
