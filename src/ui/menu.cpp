/*
 * Draws the main menu screen and runs the key loop that walks through the pull-downs.
 * RunMenuFrontEnd opens the screen, shows the About box as a splash, saves the clean screen in
 * slot 0 and hands over to MenuLoop. MenuLoop keeps the current title and item and passes a chosen
 * item to DispatchFunction, which turns the pair into one index in function_table. Screen
 * functions may draw without cleaning up, since DispatchFunction saves and restores the screen
 * through slot 1. A result of 1 ends the loop.
 */
#include "ui/menu.h"

#include <cstdio>
#include <initializer_list>
#include <string>

#include "app/system.h"

namespace morva {

namespace {

constexpr int32_t kPullDownAttr = 0x5F;
constexpr int32_t kPullDownHilite = 0x34;
constexpr uint8_t kPullDownFrame = 0x88;  // frame set 8, dimming shadow
constexpr int32_t kPullDownRow = 3;
constexpr int32_t kHelpAttr = 0x13;
constexpr int32_t kAboutAttr = 0x71;
constexpr uint32_t kSplashMs = 2000;

// A pull-down under a title whose first column is `titleColumn`: its left
// border lines up under the title.
constexpr MENU_STRING PullDown(int32_t titleColumn, std::initializer_list<const char*> items) {
  // PrintMenuString puts the left border at col - 1, so the items start one column right of the
  // title. For View, titleColumn 12 gives the border at 12 and items from column 13.
  MENU_STRING menu{kPullDownRow,
                   titleColumn + 1,
                   kPullDownAttr,
                   kPullDownHilite,
                   1,
                   kPullDownFrame,
                   static_cast<uint8_t>(items.size()),
                   {}};
  int k = 0;
  for (const char* item : items) menu.items[k++] = item;
  return menu;
}

// A line of the help screen: column 2 of Main_win, help text attribute.
constexpr windows_string HelpLine(int32_t row, const char* text) {
  return {row, 2, kHelpAttr, text};
}

}  // namespace

const windows_string VOLK_EMP_string = {0, 18, 0x0B, "VOLK Board Supervision Facility Setup Menu"};
const windows_string Menu_line = {1, 0, 0x31, " "};
const windows_string Menu_status_string = {23, 1, 0x34, "\x18\x19\x10\x11: Select Menu  ESC: Exit  Up/Down"};

// The titles stand side by side from column 1, each starting where the one before ends. Widths of
// 11, 8, 7 and 11 put the later ones at 12, 20, 27 and 38, the columns passed to PullDown below,
// so changing a title's width shifts the numbers after it.
const MENU_STRING Main_menu_string = {
    1, 1, 0x31, 0x24, 0, kNoFrame, 5, {"  Initial  ", "  View  ", "  Set  ", "  Monitor  ", "  Help  "}};

// The items of one pull-down are padded to equal length: PrintMenuString takes the width of the
// top and bottom borders from the first item but places each right border after its own item.
const MENU_STRING Initial_string = PullDown(1, {" Clear SEL    ", " Exit         "});
const MENU_STRING View_string = PullDown(12, {" BMC SEL  ", " BMC SDR  ", " BMC Info "});
const MENU_STRING Set_string = PullDown(20, {" Host Interface   ", " BMC Timer        "});
const MENU_STRING Monitor_string = PullDown(
    27, {" All Sensor  ", " Temperature ", " Voltage     ", " Fan Speed   ", " OEM Define 1", " OEM Define 2"});
const MENU_STRING Help_string = PullDown(38, {" Help  ", " About "});

// DispatchFunction adds up the counts of these lists, 2 + 3 + 2 + 6 + 2 = 15, which equals
// kNoFunctionIndex. Adding or moving an item needs a matching change in function_table, and a new
// total needs a new kNoFunctionIndex.
const MENU_STRING* const menu_function_table[kMenuTitles] = {&Initial_string, &View_string, &Set_string,
                                                             &Monitor_string, &Help_string};

// Screens that are not part of the program yet show the no-function box.
const ScreenFunction function_table[kFunctionCount] = {
    NoFunExist,  // 0  Initial / Clear SEL: ClearSELdata
    FileExit,    // 1  Initial / Exit
    NoFunExist,  // 2  View / BMC SEL: ViewSEL
    NoFunExist,  // 3  View / BMC SDR: ViewSDR
    NoFunExist,  // 4  View / BMC Info: ViewBMCInfo
    NoFunExist,  // 5  Set / Host Interface: SetIpmiInterface
    NoFunExist,  // 6  Set / BMC Timer: SetBMCTimer
    NoFunExist,  // 7  Monitor / All Sensor: MonitorAllSensor
    NoFunExist,  // 8  Monitor / Temperature: MonitorTemp
    NoFunExist,  // 9  Monitor / Voltage: MonitorVoltage
    NoFunExist,  // 10 Monitor / Fan Speed: MonitorFan
    NoFunExist,  // 11 Monitor / OEM Define 1: MonitorOEM1
    NoFunExist,  // 12 Monitor / OEM Define 2: MonitorOEM2
    HelpFun,     // 13 Help / Help
    HelpAbout,   // 14 Help / About
    NoFunExist,  // 15 no item
};

// Rows are relative to Main_win's top border; 20 records to a page. The
// tree is drawn in code page 437: \xDA first, \xC3 branch, \xC0 last
// branch, \xC4 line, \xB3 upright.
const windows_string HelpString[kHelpStrings] = {
    HelpLine(1, ""),
    HelpLine(2, "\xDA Initial"),
    HelpLine(3, "\xB3 \xC3\xC4 Clear SEL       : Clear System Event Log"),
    HelpLine(4, "\xB3 \xC0\xC4 Exit            : Exit MORVA Utility"),
    HelpLine(5, "\xB3"),
    HelpLine(6, "\xC3 View"),
    HelpLine(7, "\xB3 \xC3\xC4 BMC SEL         : View System Event Log"),
    HelpLine(8, "\xB3 \xC3\xC4 BMC SDR         : View Sensor Data  Record"),
    HelpLine(9, "\xB3 \xC0\xC4 BMC Information : View BMC informatiom"),
    HelpLine(10, "\xB3    \xC3\xC4 IPMI Information    : View IPMI information"),
    HelpLine(11, "\xB3    \xC3\xC4 SEL  Information    : View SEL  information"),
    HelpLine(12, "\xB3    \xC3\xC4 SDR  Information    : View SDR  information"),
    HelpLine(13, "\xB3    \xC0\xC4 BMC real time clock : Show BMC Real Time Clock"),
    HelpLine(14, "\xB3"),
    HelpLine(15, "\xC0 Set"),
    HelpLine(16, "  \xC3\xC4 Host Interface  : Select IPMI Host Interface (KCS/SMIC/BT)"),
    HelpLine(17, "  \xC0\xC4 BMC  Timer      : Set BMC IPMI timer from current time"),
    HelpLine(18, ""),
    HelpLine(19, ""),
    HelpLine(20, ""),
    HelpLine(1, ""),
    HelpLine(2, "\xDA Monitor"),
    HelpLine(3, "\xB3 \xC3\xC4 Temperature     : View Temperature Sensor Value"),
    HelpLine(4, "\xB3 \xC3\xC4 Voltage         : View Voltage     Sensor Value"),
    HelpLine(5, "\xB3 \xC0\xC4 Fan Speed       : View Fan Speed   Sensor Value"),
    HelpLine(6, "\xB3"),
    HelpLine(7, "\xC0 Help"),
    HelpLine(8, "  \xC3\xC4 Help            : Help"),
    HelpLine(9, "  \xC0\xC4 About           : MORVA Utility Version"),
    HelpLine(10, ""),
};

const windows_string VOLK_About_String_1 = {2, 1, kAboutAttr, "      MORVA Setup Utility      "};
const windows_string VOLK_About_String_2 = {4, 1, kAboutAttr, "    Version 4.00  Build 0027   "};
const windows_string VOLK_About_String_3 = {6, 1, kAboutAttr, "   Copyright (C) VOLK Systems  "};
const windows_string VOLK_About_String_4 = {8, 1, kAboutAttr, "      All rights reserved.     "};
const windows_string No_Fun_win_String = {3, 1, 0x1F, "Function name can not be found."};

void PrintInterface(System& sys, int page) {
  // Padded to four characters, so a short name fully covers a longer one shown before.
  static const char* const kNames[kInterfaceCount] = {"KCS ", "SMIC", "BT  ", "PCI ", "KCS2"};
  const uint8_t mode = sys.transport.imbif_mode;
  if (mode >= kInterfaceCount) return;
  sys.ui.PrintString(page, 23, 76, kNames[mode], 0x35);
}

void DrawMainMenu(System& sys, int page) {
  Toolkit& ui = sys.ui;
  ui.PrintStringLineBar(page, VOLK_EMP_string);
  // The bar fills the whole of row 1, so it must come before the titles; the status bar likewise
  // comes before the interface name on row 23.
  ui.PrintStringLineBar(page, Menu_line);
  ui.DrawWindow(page, Main_win);
  ui.PrintMenuString(page, Main_menu_string);
  ui.PrintStringLineBar(page, Menu_status_string);
  PrintInterface(sys, page);
}

int DispatchFunction(System& sys, int list, int item) {
  int index = item;
  // Flattens the pair into one index: the item's position plus the counts of the lists to the
  // left. Monitor / Temperature is list 3, item 1, so 2 + 3 + 2 + 1 = 8.
  for (int k = 0; k < list && k < kMenuTitles; ++k) index += menu_function_table[k]->count;
  // The saved screen still shows the open pull-down and its highlight, so the user returns to the
  // same item. Screen functions must leave slot 1 alone.
  sys.ui.SaveVgaPage(0, 1);
  const int result = (index >= 0 && index < kNoFunctionIndex) ? function_table[index](sys) : NoFunExist(sys);
  sys.ui.RestoreVgaPage(0, 1);
  // The restored row 23 holds the interface name from before the call, so it is written again from
  // the current mode.
  PrintInterface(sys, 0);
  return result;
}

// Here page counts help pages, while the drawing goes to screen page 0. Redrawing the window
// blanks the previous page's text. Row 20 of Main_win is its bottom border, so a record there must
// stay empty.
void DrawHelp(System& sys, int page) {
  sys.ui.DrawWindow(0, Main_win);
  for (int k = page * kHelpPageLines; k < (page + 1) * kHelpPageLines && k < kHelpStrings; ++k) {
    if (k >= 0) sys.ui.PrintWindowsString(0, 0, Main_win, HelpString[k]);
  }
}

int HelpFun(System& sys) {
  // Rounds up: (30 + 19) / 20 gives 2 pages, the second one half full.
  constexpr int kPages = (kHelpStrings + kHelpPageLines - 1) / kHelpPageLines;
  int page = 0;
  DrawHelp(sys, page);
  for (;;) {
    const int code = sys.ui.GetKey();
    if (code == key::kEsc) return 0;
    if (code != key::kExtended) continue;
    const int scan = sys.ui.GetKey();
    if (scan == key::kDown) {
      page = (page + 1) % kPages;
      DrawHelp(sys, page);
    } else if (scan == key::kUp) {
      if (page > 0) --page;
      DrawHelp(sys, page);
    }
  }
}

int HelpAbout1(System& sys, int wait) {
  Toolkit& ui = sys.ui;
  ui.DrawWindow(0, About_Fun_win);
  for (const windows_string* line :
       {&VOLK_About_String_1, &VOLK_About_String_2, &VOLK_About_String_3, &VOLK_About_String_4}) {
    ui.PrintWindowsString(0, 0, About_Fun_win, *line);
  }
  ui.PrintWindowsStr(0, 10, 13, 1, About_Fun_win, OK_string);
  // With wait 0 the box is still on the screen at return, and the caller has to remove it.
  if (wait == 1) ui.WaitKey();
  return 0;
}

int HelpAbout(System& sys) {
  return HelpAbout1(sys, 1);
}

// OK and Cancel are labels without a selection. One key press ends the box, and the result is 0
// whichever key it was.
int NoFunExist(System& sys) {
  Toolkit& ui = sys.ui;
  ui.DrawWindow(0, No_Fun_win);
  ui.PrintWindowsString(0, 0, No_Fun_win, No_Fun_win_String);
  ui.PrintWindowsStr(0, 8, 5, 1, No_Fun_win, OK_string);
  ui.PrintWindowsStr(0, 8, 20, 1, No_Fun_win, Cancel_string);
  ui.WaitKey();
  return 0;
}

int FileExit(System&) {
  return 1;
}

void MenuLoop(System& sys) {
  Toolkit& ui = sys.ui;
  const int titles = Main_menu_string.count;
  int title = 0;
  bool open = false;
  int item = 0;

  auto openPullDown = [&] {
    ui.PrintMenuString(0, *menu_function_table[title]);
    ui.PrintMenuBar(0, 0, 1, *menu_function_table[title]);
  };

  for (;;) {
    int code = ui.GetKey();
    const bool extended = code == key::kExtended;
    if (extended) code = ui.GetKey();

    if (extended && (code == key::kLeft || code == key::kRight)) {
      item = 0;
      ui.PrintMenuBar(0, title, 0, Main_menu_string);
      if (open) {
        // Slot 0 was saved with no title highlighted, so the restore also resets the menu bar. The
        // new title is therefore highlighted, and its list opened, only afterwards.
        ui.RestoreVgaPage(0, 0);
        PrintInterface(sys, 0);
      }
      // Adding titles before the subtraction keeps the remainder from going negative: Left from
      // title 0 gives (0 + 5 - 1) % 5 = 4, and Right from 4 gives 0.
      title = code == key::kLeft ? (title + titles - 1) % titles : (title + 1) % titles;
      ui.PrintMenuBar(0, title, 1, Main_menu_string);
      if (open) openPullDown();
    } else if (!open && ((extended && code == key::kDown) || (!extended && code == key::kEnter))) {
      item = 0;
      openPullDown();
      open = true;
    } else if (open && extended && (code == key::kDown || code == key::kUp)) {
      const MENU_STRING& list = *menu_function_table[title];
      ui.PrintMenuBar(0, item, 0, list);
      item = code == key::kDown ? (item + 1) % list.count : (item + list.count - 1) % list.count;
      ui.PrintMenuBar(0, item, 1, list);
    } else if (open && !extended && code == key::kEnter) {
      if (DispatchFunction(sys, title, item) == 1) return;
    } else if (!extended && code == key::kEsc) {
      // Esc goes up one level: it closes an open pull-down and leaves the menu only when none is
      // open.
      if (!open) return;
      item = 0;
      ui.RestoreVgaPage(0, 0);
      ui.PrintMenuBar(0, title, 1, Main_menu_string);
      PrintInterface(sys, 0);
      open = false;
    }
  }
}

int RunMenuFrontEnd(System& sys) {
  Console& console = sys.platform.console;
  std::string error;
  if (!console.openScreen(error)) {
    std::printf("The menu needs a terminal of at least 80x25 on standard input and output%s%s.\n",
                error.empty() ? "" : ": ", error.c_str());
    std::fflush(stdout);
    return 1;
  }
  Toolkit& ui = sys.ui;
  ui.CursorOff();
  DrawMainMenu(sys, 0);
  HelpAbout1(sys, 0);
  // The toolkit flushes when a key is read or polled, but the splash waits on the clock instead.
  console.screen().flush();
  sys.platform.clock.waitMs(kSplashMs);
  // Main_win covers rows 2 to 22 and so wipes out the splash box. Slot 0 has to be filled before a
  // title is highlighted, because MenuLoop restores it whenever a pull-down closes.
  ui.DrawWindow(0, Main_win);
  ui.SaveVgaPage(0, 0);
  ui.PrintMenuBar(0, 0, 1, Main_menu_string);

  MenuLoop(sys);

  ui.CursorOn();
  console.closeScreen();
  return 0;
}

}  // namespace morva
