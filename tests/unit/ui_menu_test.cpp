// The main menu on the memory console with scripted keys. The keyboard keeps
// a copy of the screen at every key read, so each step of a walk through the
// menus can be compared with the screen it should show.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/system.h"
#include "sim/memory_console.h"
#include "sim/profile.h"
#include "sim/sim_platform.h"
#include "ui/menu.h"

namespace morva {
namespace {

// Plays scripted keys into the main menu and checks the screens that result. A test pushes codes,
// run() drives the menu front end on a Bench, and shots() then holds one screen for each read, so
// after(n) shows what stood there once n codes were consumed. expected() draws the screen that
// should match on a second Bench with toolkit calls, and SameCells compares the two by character
// and attribute. A run also ends once its script is used up, so a walk need not push the keys that
// leave the menu.
class SnapshotKeyboard : public Keyboard {
 public:
  explicit SnapshotKeyboard(sim::MemoryScreen& screen) : screen_(screen) {}
  int getKey() override {
    // The copy is made before the key is taken, so it shows the screen the user would be looking
    // at while choosing that key.
    snapshots.push_back(screen_);
    return script.getKey();
  }
  bool keyWaiting() override { return script.keyWaiting(); }

  sim::ScriptedKeyboard script;
  std::vector<sim::MemoryScreen> snapshots;

 private:
  // A reference to the live cells; the screen has to outlive the keyboard.
  sim::MemoryScreen& screen_;
};

// A non-empty `refusal` makes openScreen fail with that text, and `open` shows afterwards whether
// the front end closed the screen.
class SnapshotConsole : public Console {
 public:
  bool openScreen(std::string& error) override {
    if (!refusal.empty()) {
      error = refusal;
      return false;
    }
    open = true;
    return true;
  }
  void closeScreen() override { open = false; }
  Screen& screen() override { return cells; }
  Keyboard& keyboard() override { return keys; }

  sim::MemoryScreen cells;
  // Built from `cells`, which is declared above it and therefore already exists.
  SnapshotKeyboard keys{cells};
  bool open = false;
  std::string refusal;
};

// A system over the simulated machine, drawing on a snapshot console.
struct Bench {
  // Name lookup to the left of `::` skips the member called `sim`, so `sim::` means the namespace
  // here. Members are built in the order of their declaration: the console goes into the platform
  // and the platform into the system. With the virtual clock, the splash costs no real time.
  Bench() : sim(sim::DefaultProfile(), console, sim::ClockKind::Virtual), sys(sim.platform) {}
  SnapshotConsole console;
  sim::SimPlatform sim;
  System sys;
};

// First column of each title on the menu bar, its blanks included: title 0 covers columns 1 to 11,
// so title 1 begins at 12. The same columns hold the left borders of the pull-downs.
constexpr int kTitleColumns[kMenuTitles] = {1, 12, 20, 27, 38};

bool SameCells(const sim::MemoryScreen& a, const sim::MemoryScreen& b, int rows = Screen::kRows) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < Screen::kColumns; ++c)
      if (a.charAt(r, c) != b.charAt(r, c) || a.attrAt(r, c) != b.attrAt(r, c)) return false;
  return true;
}

// Where the first difference lies, for failure messages.
std::string FirstDifference(const sim::MemoryScreen& a, const sim::MemoryScreen& b) {
  for (int r = 0; r < Screen::kRows; ++r)
    for (int c = 0; c < Screen::kColumns; ++c)
      if (a.charAt(r, c) != b.charAt(r, c) || a.attrAt(r, c) != b.attrAt(r, c))
        return "row " + std::to_string(r) + " column " + std::to_string(c) + ": '" + a.text(r, c, 10) + "' vs '" +
               b.text(r, c, 10) + "'";
  return "none";
}

class MenuTest : public ::testing::Test {
 protected:
  // What the menu shows with `title` highlighted and, when list >= 0, that
  // title's pull-down open with `item` in focus: drawn straight with the
  // toolkit on a separate system.
  sim::MemoryScreen expected(int title, bool open, int item, uint8_t mode = kModeKcs) {
    // A separate system, so drawing the expected picture neither disturbs the screen under test
    // nor adds to its snapshots.
    auto other = std::make_unique<Bench>();
    // Set before anything is drawn because the status bar names the interface.
    other->sys.transport.imbif_mode = mode;
    Toolkit& ui = other->sys.ui;
    // Later calls paint over earlier ones, so the order matters: the base screen, the window, the
    // highlighted title, and last the pull-down that covers part of the window.
    DrawMainMenu(other->sys, 0);
    ui.DrawWindow(0, Main_win);
    ui.PrintMenuBar(0, title, 1, Main_menu_string);
    if (open) {
      ui.PrintMenuString(0, *menu_function_table[title]);
      ui.PrintMenuBar(0, item, 1, *menu_function_table[title]);
    }
    return other->console.cells;
  }
  int run() { return RunMenuFrontEnd(sys()); }
  System& sys() { return bench->sys; }
  SnapshotKeyboard& keys() { return bench->console.keys; }
  const std::vector<sim::MemoryScreen>& shots() { return bench->console.keys.snapshots; }
  // Codes from 0x100 up are this fixture's own mark for extended keys. The offset is taken off and
  // the script receives the key as two codes, so an arrow uses two reads and a plain key one.
  void push(std::initializer_list<int> codes) {
    for (int code : codes) {
      if (code >= 0x100)
        keys().script.pushExtended(code - 0x100);
      else
        keys().script.pushKey(code);
    }
  }
  // The screen at the first key read after `reads` codes were consumed.
  const sim::MemoryScreen& after(size_t reads) { return shots().at(reads); }

  std::unique_ptr<Bench> bench = std::make_unique<Bench>();
};

constexpr int Up = 0x100 + key::kUp;
constexpr int Down = 0x100 + key::kDown;
constexpr int Left = 0x100 + key::kLeft;
constexpr int Right = 0x100 + key::kRight;
constexpr int Enter = key::kEnter;
constexpr int Esc = key::kEsc;

TEST_F(MenuTest, StartUpShowsTheSplashThenTheMainScreen) {
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(bench->console.open);
  const sim::MemoryScreen& first = after(0);
  EXPECT_EQ(first.text(0), std::string(18, ' ') + "VOLK Board Supervision Facility Setup Menu" + std::string(20, ' '));
  EXPECT_EQ(first.attrAt(0, 0), 0x0B);
  EXPECT_EQ(first.text(1), "   Initial    View    Set    Monitor    Help  " + std::string(34, ' '));
  EXPECT_EQ(first.attrAt(1, 0), 0x31);
  EXPECT_EQ(first.attrAt(1, 1), 0x24);
  EXPECT_EQ(first.attrAt(1, 11), 0x24);
  EXPECT_EQ(first.attrAt(1, 12), 0x31);
  // The four control codes are the arrow glyphs of code page 437: up, down, right and left.
  EXPECT_EQ(first.text(23, 0, 38), " \x18\x19\x10\x11: Select Menu  ESC: Exit  Up/Down");
  EXPECT_EQ(first.text(23, 76, 4), "KCS ");
  EXPECT_EQ(first.attrAt(23, 75), 0x34);
  EXPECT_EQ(first.attrAt(23, 76), 0x35);
  EXPECT_EQ(first.text(24), std::string(80, ' '));
  EXPECT_TRUE(SameCells(first, expected(0, false, 0))) << FirstDifference(first, expected(0, false, 0));
  // A cursor start of 0x20 is the hidden cursor; the 11 checked below, after the run, shows that
  // leaving the menu brings it back.
  EXPECT_EQ(first.cursorStart(), 0x20);
  // The splash stood for 2 s before the About box was covered again.
  EXPECT_EQ(bench->sim.machine.virtualClock()->elapsedMs(), 2000u);
  EXPECT_EQ(bench->console.cells.cursorStart(), 11);
  // No key was scripted, so a single read past the end of the script was enough to end the run.
  EXPECT_EQ(keys().script.exhaustedReads(), 1);
}

// HelpAbout1 draws and returns, unlike HelpAbout, which waits for a key; the empty list of
// snapshots shows that no key was read.
TEST_F(MenuTest, AboutSplashDrawsTheBoxWithoutWaiting) {
  EXPECT_EQ(HelpAbout1(sys(), 0), 0);
  const sim::MemoryScreen& s = bench->console.cells;
  EXPECT_TRUE(shots().empty());
  // The frame mixes two styles, a single-line corner at the top left and a double-line corner at
  // the bottom right. Together they fix the box at rows 6 to 18 and columns 22 to 56.
  EXPECT_EQ(s.charAt(6, 22), 0xDA);
  EXPECT_EQ(s.charAt(18, 56), 0xBC);
  EXPECT_EQ(s.text(8, 23, 31), "      MORVA Setup Utility      ");
  EXPECT_EQ(s.text(10, 23, 31), "    Version 4.00  Build 0027   ");
  EXPECT_EQ(s.attrAt(8, 23), 0x71);
  for (int row : {12, 14}) {
    EXPECT_NE(s.text(row, 23, 31), std::string(31, ' '));
    EXPECT_EQ(s.charAt(row, 54), ' ');  // 31 characters inside the frame
  }
  EXPECT_EQ(s.text(16, 35, 8), "   OK   ");
  // The button covers columns 35 to 42. Its shadow is a lower half block to the right and a row of
  // upper half blocks below, moved one column right.
  EXPECT_EQ(s.charAt(16, 43), 0xDC);
  EXPECT_EQ(s.text(17, 36, 8), std::string(8, '\xDF'));
  EXPECT_EQ(s.attrAt(17, 36), 0x70);
  EXPECT_EQ(s.attrAt(19, 24), 0x07);  // dimming shadow
}

// A walk through the menu: the keys to press, then the highlighted title, whether its pull-down is
// open and which item has the focus. Titles and items count from 0.
struct WalkCase {
  const char* name;
  std::vector<int> keys;
  int title;
  bool open;
  int item;
};

// GoogleTest finds this overload through the argument's namespace and prints the name in its
// messages instead of the object's raw bytes.
void PrintTo(const WalkCase& c, std::ostream* out) {
  *out << c.name;
}

class MenuWalkTest : public MenuTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(MenuWalkTest, EndsOnTheExpectedScreen) {
  const WalkCase& c = GetParam();
  size_t reads = 0;
  for (int k : c.keys) {
    push({k});
    // For {Right, Down} this gives 4, and after(4) is the screen at the read that follows both
    // keys.
    reads += k >= 0x100 ? 2 : 1;
  }
  EXPECT_EQ(run(), 0);
  const sim::MemoryScreen want = expected(c.title, c.open, c.item);
  EXPECT_TRUE(SameCells(after(reads), want)) << FirstDifference(after(reads), want);
}

// The first Down on a closed menu opens the list at item 0; later ones move the focus. Sideways
// keys on an open list open the neighbour's list at its item 0, wrapping at both ends. In
// UpWrapsToLast, Up from item 0 of title 3 lands on item 5, the last of six.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuWalkTest,
    ::testing::Values(WalkCase{"LeftOnFirstTitle", {Left}, 4, false, 0},
                      WalkCase{"RightOnLastTitle", {Left, Right}, 0, false, 0},
                      WalkCase{"RightAcross", {Right, Right, Right}, 3, false, 0},
                      WalkCase{"UpWhileClosed", {Up}, 0, false, 0}, WalkCase{"DownOpens", {Right, Down}, 1, true, 0},
                      WalkCase{"EnterOpens", {Right, Right, Enter}, 2, true, 0},
                      WalkCase{"SidewaysOpen", {Down, Down, Right}, 1, true, 0},
                      WalkCase{"SidewaysOpenWraps", {Down, Left}, 4, true, 0},
                      WalkCase{"SidewaysFromLastToFirst", {Left, Down, Right}, 0, true, 0},
                      WalkCase{"DownWrapsToFirst", {Right, Down, Down, Down, Down}, 1, true, 0},
                      WalkCase{"UpWrapsToLast", {Right, Right, Right, Down, Up}, 3, true, 5},
                      WalkCase{"DownThenUp", {Right, Right, Right, Down, Down, Down, Up}, 3, true, 1},
                      WalkCase{"EscCloses", {Right, Down, Down, Esc}, 1, false, 0},
                      WalkCase{"OtherKeysIgnored", {Down, 'x', ' ', 9, 0x100 + key::kPgDn}, 0, true, 0}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST_F(MenuTest, EnterOnExitLeavesAtOnce) {
  // Down opens the first list, Down moves to Exit and Enter runs it. The two Esc keys must stay
  // unread.
  push({Down, Down, Enter, Esc, Esc});
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(keys().script.pending(), 2u);
  EXPECT_EQ(keys().script.exhaustedReads(), 0);
  EXPECT_FALSE(bench->console.open);
}

TEST_F(MenuTest, EscClosesThenLeaves) {
  // Down takes two reads and the first Esc one, so after(3) is the closed menu waiting for the
  // second Esc. The 'x' is never asked for.
  push({Down, Esc, Esc, 'x'});
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(keys().script.pending(), 1u);
  EXPECT_TRUE(SameCells(after(3), expected(0, false, 0)));
}

TEST_F(MenuTest, ScreenFunctionReturnsToTheSameItem) {
  // Help / About: the box waits for a key, then the menu is back as it was.
  push({Left, Down, Down, Enter, 0x100 + key::kLeft, Esc, 'x'});
  EXPECT_EQ(run(), 0);
  // Three arrows at two reads each and Enter make 7, the first read inside the About box. The
  // arrow that closes the box takes two more, so the menu reads again at 9, and after Esc at 10.
  const sim::MemoryScreen& about = after(7);
  EXPECT_EQ(about.text(8, 23, 31), "      MORVA Setup Utility      ");
  EXPECT_EQ(after(9).text(8, 23, 31), after(6).text(8, 23, 31));
  // The arrow that closed the About box was taken whole: the pull-down is
  // still open on About.
  EXPECT_TRUE(SameCells(after(9), expected(4, true, 1))) << FirstDifference(after(9), expected(4, true, 1));
  // The function ran with the menu saved apart from the clean screen, which
  // Esc still brings back.
  EXPECT_TRUE(SameCells(after(10), expected(4, false, 0))) << FirstDifference(after(10), expected(4, false, 0));
}

TEST_F(MenuTest, NoFunctionBoxAndTheInterfaceAfterwards) {
  push({Down});
  RunMenuFrontEnd(sys());  // the set-up and an open pull-down to return to
  auto& s = bench->console.cells;
  Toolkit& ui = sys().ui;
  ui.PrintMenuString(0, Help_string);
  ui.PrintMenuBar(0, 1, 1, Help_string);
  // A full copy, taken while the status bar still says KCS, to show later that the box put back
  // what it had covered.
  const sim::MemoryScreen before = s;
  // A screen function may switch the host interface; the status bar follows.
  sys().transport.imbif_mode = kModeKcs2;
  keys().snapshots.clear();
  EXPECT_EQ(DispatchFunction(sys(), 4, 2), 0);  // past the last item
  // The single snapshot comes from the box waiting for its key, so it shows the box that is gone
  // again once DispatchFunction returns.
  ASSERT_EQ(shots().size(), 1u);
  const sim::MemoryScreen& box = shots()[0];
  EXPECT_EQ(box.text(10, 23, 31), "Function name can not be found.");
  EXPECT_EQ(box.attrAt(10, 23), 0x1F);
  EXPECT_EQ(box.text(15, 27, 8), "   OK   ");
  EXPECT_EQ(box.text(15, 42, 8), " Cancel ");
  EXPECT_EQ(box.charAt(15, 50), 0xDC);
  EXPECT_EQ(box.charAt(7, 22), 0xDA);
  EXPECT_EQ(s.text(23, 76, 4), "KCS2");
  // Writes "KCS " back over "KCS2", the one change meant to last, so that the rest of the screen
  // can be compared with `before`. A cell's index is row * 80 + column.
  s.putCell(23 * 80 + 76, 'K', 0x35);
  s.putCell(23 * 80 + 77, 'C', 0x35);
  s.putCell(23 * 80 + 78, 'S', 0x35);
  s.putCell(23 * 80 + 79, ' ', 0x35);
  EXPECT_TRUE(SameCells(s, before)) << FirstDifference(s, before);
}

// A title and an item become one index into function_table by adding the item counts of the lists
// before. Lists 0 to 3 hold 13 items, so Help / About, item 1 of list 4, is entry 14.
TEST_F(MenuTest, DispatchCountsItemsOfTheListsBefore) {
  EXPECT_EQ(DispatchFunction(sys(), 0, 1), 1);  // Initial / Exit
  push({'x'});
  EXPECT_EQ(DispatchFunction(sys(), 4, 1), 0);  // Help / About waits for its key
  EXPECT_EQ(keys().script.pending(), 0u);
  EXPECT_EQ(shots().back().text(8, 23, 31), "      MORVA Setup Utility      ");
  // Every item of every list has an entry, the fallback past the last.
  int index = 0;
  for (const MENU_STRING* list : menu_function_table) index += list->count;
  EXPECT_EQ(index, kNoFunctionIndex);
  EXPECT_EQ(function_table[1], FileExit);
  EXPECT_EQ(function_table[13], HelpFun);
  EXPECT_EQ(function_table[14], HelpAbout);
  EXPECT_EQ(function_table[kNoFunctionIndex], NoFunExist);
}

TEST_F(MenuTest, InterfaceNames) {
  // The names are padded to four characters so that a short one fully covers a longer one drawn
  // before it.
  const char* names[] = {"KCS ", "SMIC", "BT  ", "PCI ", "KCS2"};
  auto& s = bench->console.cells;
  for (uint8_t mode = 0; mode < 5; ++mode) {
    sys().transport.imbif_mode = mode;
    PrintInterface(sys(), 0);
    EXPECT_EQ(s.text(23, 76, 4), names[mode]);
    EXPECT_EQ(s.attrAt(23, 79), 0x35);
  }
  // Mode 5 names no interface; the dots laid down first show that nothing is drawn for it.
  s.fill('.', 0x07);
  sys().transport.imbif_mode = 5;
  PrintInterface(sys(), 0);
  EXPECT_EQ(s.text(23, 76, 4), "....");
}

TEST_F(MenuTest, PullDownsHangUnderTheirTitles) {
  // Inside widths of the five lists. Title 0 starts at column 1 and its items are 14 wide, so its
  // borders stand at columns 1 and 16.
  const int widths[kMenuTitles] = {14, 10, 18, 13, 7};
  for (int t = 0; t < kMenuTitles; ++t) {
    SCOPED_TRACE(t);
    const MENU_STRING& list = *menu_function_table[t];
    EXPECT_EQ(list.col, kTitleColumns[t] + 1);
    auto other = std::make_unique<Bench>();
    other->sys.ui.PrintMenuString(0, list);
    const auto& s = other->console.cells;
    const int left = kTitleColumns[t];
    EXPECT_EQ(s.charAt(2, left), 0xD5);
    EXPECT_EQ(s.charAt(2, left + widths[t] + 1), 0xB8);
    for (int k = 0; k < list.count; ++k) {
      // Items have to fill the inside of the frame, blanks included, so a new item must be padded
      // to the width of its list.
      EXPECT_EQ(static_cast<int>(std::string(list.items[k]).size()), widths[t]);
      EXPECT_EQ(s.charAt(3 + k, left), 0xB3);
      EXPECT_EQ(s.attrAt(3 + k, left + 1), 0x5F);
    }
    EXPECT_EQ(s.charAt(3 + list.count, left), 0xC0);
    EXPECT_EQ(s.charAt(3 + list.count, left + widths[t] + 1), 0xD9);
  }
}

TEST_F(MenuTest, HelpPages) {
  // Help / Help, then Up on page 0, Down, Down on page 1, Esc.
  push({Left, Down, Enter, Up, Down, Down, Esc});
  EXPECT_EQ(run(), 0);
  const size_t open = 5;  // reads before the help screen's first key
  const sim::MemoryScreen& page0 = after(open);
  EXPECT_EQ(page0.text(4, 2, 9), "\xDA Initial");
  EXPECT_EQ(page0.attrAt(4, 2), 0x13);
  auto line = [](const sim::MemoryScreen& s, int row) { return s.text(row, 2, 78); };
  // Columns 2 to 78 make 77 characters, with the window's right border after them at column 79.
  // The text must not be longer than 77, or the unsigned subtraction would wrap to a huge count.
  auto padded = [](std::string text) { return text + std::string(77 - text.size(), ' ') + "\xBA"; };
  EXPECT_EQ(line(page0, 5), padded("\xB3 \xC3\xC4 Clear SEL       : Clear System Event Log"));
  EXPECT_EQ(line(page0, 19), padded("  \xC0\xC4 BMC  Timer      : Set BMC IPMI timer from current time"));
  EXPECT_EQ(page0.charAt(22, 0), 0xC8);  // inside a fresh Main_win: no pull-down left
  // The left corner of Help's pull-down, 0xD5, stood in this cell; the plain window border shows
  // that it was painted over.
  EXPECT_EQ(page0.charAt(2, 38), 0xCD);
  EXPECT_TRUE(SameCells(after(open + 2), page0));  // Up on page 0 stays
  const sim::MemoryScreen& page1 = after(open + 4);
  EXPECT_EQ(page1.text(4, 2, 9), "\xDA Monitor");
  EXPECT_EQ(line(page1, 11), padded("  \xC0\xC4 About           : MORVA Utility Version"));
  EXPECT_EQ(page1.text(19, 1, 78), std::string(78, ' '));
  EXPECT_TRUE(SameCells(after(open + 6), page0));  // Down on page 1 wraps
  EXPECT_TRUE(SameCells(after(open + 7), expected(4, true, 0)));
}

TEST_F(MenuTest, RefusedScreenPrintsOneLineAndFails) {
  // The text given by the console ends up after the colon of the printed line. The front end then
  // returns 1 without drawing or reading a key.
  bench->console.refusal = "this terminal is 70x20";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run(), 1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "The menu needs a terminal of at least 80x25 on standard input and output: this terminal is 70x20.\n");
  EXPECT_TRUE(shots().empty());
  EXPECT_EQ(bench->console.cells.text(0), std::string(80, ' '));
}

}  // namespace
}  // namespace morva
