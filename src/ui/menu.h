// The interactive front end: the main screen (title bar, menu bar with five
// pull-downs, main window, status line), the key loop that moves through the
// menus, the flat table of screen functions chosen by the position of an
// item in the menu tree, the help screens, the About box and the box shown
// for an item without a function.
#pragma once

#include "ui/window.h"

namespace morva {

struct System;

// A screen function of the menu: returns 1 to end the program, else 0.
using ScreenFunction = int (*)(System& sys);

constexpr int kMenuTitles = 5;
constexpr int kFunctionCount = 16;
// Index of the fallback entry; an item index at or past it has no function.
constexpr int kNoFunctionIndex = 15;
constexpr int kHelpStrings = 30;
constexpr int kHelpPageLines = 20;

// The main screen's records.
extern const windows_string VOLK_EMP_string;     // title bar, row 0
extern const windows_string Menu_line;           // menu bar background, row 1
extern const windows_string Menu_status_string;  // status bar, row 23
extern const MENU_STRING Main_menu_string;       // the five titles

// The pull-downs, and the list of them in title order.
extern const MENU_STRING Initial_string;
extern const MENU_STRING View_string;
extern const MENU_STRING Set_string;
extern const MENU_STRING Monitor_string;
extern const MENU_STRING Help_string;
extern const MENU_STRING* const menu_function_table[kMenuTitles];

// The screen functions in menu-tree order (see DispatchFunction).
extern const ScreenFunction function_table[kFunctionCount];

extern const windows_string HelpString[kHelpStrings];

extern const windows_string VOLK_About_String_1;
extern const windows_string VOLK_About_String_2;
extern const windows_string VOLK_About_String_3;
extern const windows_string VOLK_About_String_4;
extern const windows_string No_Fun_win_String;

// Draws the main screen: title bar, menu bar, Main_win, the titles with none
// highlighted, the status bar and the interface name.
void DrawMainMenu(System& sys, int page);
// Writes the name of the host interface in use at row 23, columns 76-79.
void PrintInterface(System& sys, int page);
// Runs the function of item `item` of pull-down `list` with the screen saved
// in slot 1 around it; returns the function's result.
int DispatchFunction(System& sys, int list, int item);

int HelpFun(System& sys);
void DrawHelp(System& sys, int page);
int HelpAbout(System& sys);
// Draws the About box; with wait 1 also waits for a key. Returns 0.
int HelpAbout1(System& sys, int wait);
int NoFunExist(System& sys);
int FileExit(System& sys);

// The menu key loop, from the set-up state (title 0 highlighted, save slot 0
// holding the clean main screen) until the user leaves.
void MenuLoop(System& sys);

// The whole front end on the full screen of the console: 0 when the user
// left the menu, 1 (after one line on standard output saying what is
// needed) when the full screen cannot be had.
int RunMenuFrontEnd(System& sys);

}  // namespace morva
