#include "platform/linux/terminal_console.h"

#define NCURSES_NOMACROS 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/linux/cp437.h"
#include "platform/process.h"

namespace morva::linux_backend {
namespace {

constexpr int kKeyPollMs = 100;  // how often a waiting key read checks for signals
constexpr int kEscDelayMs = 25;

// Curses colour numbers of the eight PC colours (black, blue, green, cyan,
// red, magenta, brown, light grey).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool Utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The glyphs need a UTF-8 character type: the user's locale when it is one,
// else C.UTF-8. False when neither can be had.
bool UseUtf8Locale() {
  if (Utf8Locale()) return true;
  if (std::setlocale(LC_CTYPE, "") != nullptr && Utf8Locale()) return true;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && Utf8Locale()) return true;
  std::setlocale(LC_CTYPE, "");
  return false;
}

// Sets the quit character (Ctrl-\ by default) of the terminal on standard
// input; returns the one it had, or -1 when the modes cannot be changed.
int ReplaceQuitKey(cc_t key) {
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return -1;
  const cc_t previous = modes.c_cc[VQUIT];
  modes.c_cc[VQUIT] = key;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0) return -1;
  return previous;
}

// A string capability of the current terminal; null when it has none.
const char* Capability(const char* name) {
  const char* value = tigetstr(name);
  return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

// True when standard input can no longer deliver keys (the terminal hung up).
bool InputHungUp() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return ::poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

TerminalConsole::TerminalConsole(Keyboard& lineKeyboard) : lineKeyboard_(lineKeyboard), screen_(*this), keys_(*this) {}

TerminalConsole::~TerminalConsole() {
  closeScreen();
}

Keyboard& TerminalConsole::keyboard() {
  if (open_) return keys_;
  return lineKeyboard_;
}

bool TerminalConsole::openScreen(std::string& error) {
  if (open_) return true;
  if (isatty(STDIN_FILENO) == 0) {
    error = "standard input is not a terminal";
    return false;
  }
  if (isatty(STDOUT_FILENO) == 0) {
    error = "standard output is not a terminal";
    return false;
  }
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
      (size.ws_col < Screen::kColumns || size.ws_row < Screen::kRows)) {
    error = "this terminal is " + std::to_string(size.ws_col) + "x" + std::to_string(size.ws_row);
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    error = "TERM is not set";
    return false;
  }
  utf8_ = UseUtf8Locale();
  std::fflush(stdout);
  SCREEN* terminal = newterm(nullptr, stdout, stdin);
  if (terminal == nullptr) {
    error = std::string("the terminal type \"") + term + "\" is unknown";
    return false;
  }
  set_term(terminal);
  std::string refusal;
  if (COLS < Screen::kColumns || LINES < Screen::kRows) {
    refusal = "this terminal is " + std::to_string(COLS) + "x" + std::to_string(LINES);
  } else if (Capability("cup") == nullptr) {
    // Without cursor addressing (TERM=dumb, a printing terminal) the
    // screens would come out as one garbled stream of text.
    refusal = std::string("the terminal type \"") + term + "\" cannot move the cursor";
  }
  if (!refusal.empty()) {
    endwin();
    delscreen(terminal);
    error = refusal;
    return false;
  }
  terminal_ = terminal;
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  // The quit key would end the program at once with a core dump, past every
  // exit hook, and leave the terminal unusable. On the full screen it is an
  // ordinary key; def_prog_mode keeps that across a suspend and resume.
  savedQuitKey_ = ReplaceQuitKey(_POSIX_VDISABLE);
  def_prog_mode();
  setUpColours();
  for (int code = 0; code < 256; ++code) {
    wchar_t glyph = static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(code)));
    if (!utf8_ || wcwidth(glyph) != 1) glyph = static_cast<wchar_t>(Cp437ToAscii(static_cast<uint8_t>(code)));
    glyphs_[code] = glyph;
  }
  open_ = true;
  screen_.reset();
  keys_.reset();
  erase();
  screen_.applyCursor();
  refresh();
  // Every way out of the program puts the terminal back.
  exitHook_ = AddExitHook([this] { closeScreen(); });
  return true;
}

void TerminalConsole::closeScreen() {
  if (!open_) return;
  open_ = false;
  RemoveExitHook(exitHook_);
  erase();
  refresh();
  curs_set(1);
  endwin();
  if (savedQuitKey_ >= 0) ReplaceQuitKey(static_cast<cc_t>(savedQuitKey_));
  savedQuitKey_ = -1;
  // Leaving curses may switch back to the terminal's normal screen, which
  // still shows what was there before: clear that as well.
  if (const char* clearScreen = Capability("clear")) putp(clearScreen);
  std::fflush(stdout);
  delscreen(static_cast<SCREEN*>(terminal_));
  terminal_ = nullptr;
  keys_.reset();
}

void TerminalConsole::setUpColours() {
  colours_ = ColourMode::None;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 1 + 8 * 16) {
    colours_ = ColourMode::Sixteen;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 16; ++fg) {
        const short foreground = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
        init_pair(static_cast<short>(1 + bg * 16 + fg), foreground, kCursesColour[bg]);
      }
    }
  } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
    // Pair 0 (black on black) stays the terminal's default.
    colours_ = ColourMode::Eight;
    for (int pair = 1; pair < 64; ++pair)
      init_pair(static_cast<short>(pair), kCursesColour[pair & 7], kCursesColour[pair >> 3]);
  }
}

void TerminalConsole::cellStyle(uint8_t attribute, short& pair, unsigned& attrs) const {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  attrs = (attribute & 0x80) != 0 ? A_BLINK : A_NORMAL;
  switch (colours_) {
    case ColourMode::Sixteen:
      pair = static_cast<short>(1 + bg * 16 + fg);
      break;
    case ColourMode::Eight:
      pair = static_cast<short>(bg * 8 + (fg & 7));
      if ((fg & 8) != 0) attrs |= A_BOLD;
      break;
    case ColourMode::None:
      pair = 0;
      if ((fg & 8) != 0) attrs |= A_BOLD;
      // Light backgrounds (bars, highlights, dialogs) show in reverse video.
      if (bg == 2 || bg == 3 || bg == 6 || bg == 7) attrs |= A_REVERSE;
      break;
  }
}

void TerminalConsole::onResize() {
  erase();
  clearok(curscr, TRUE);
  screen_.renderAll();
  refresh();
}

void TerminalConsole::TerminalScreen::putCell(int index, uint8_t character, uint8_t attribute) {
  if (index < 0 || index >= kCells) return;
  cells_[index] = static_cast<uint16_t>(character | attribute << 8);
  render(index);
}

uint16_t TerminalConsole::TerminalScreen::getCell(int index) {
  if (index < 0 || index >= kCells) return 0;
  return cells_[index];
}

void TerminalConsole::TerminalScreen::setCursorShape(uint8_t startLine, uint8_t) {
  cursorHidden_ = (startLine & 0x20) != 0;
  applyCursor();
}

void TerminalConsole::TerminalScreen::applyCursor() {
  if (owner_.open_) curs_set(cursorHidden_ ? 0 : 1);
}

void TerminalConsole::TerminalScreen::flush() {
  if (owner_.open_) refresh();
}

void TerminalConsole::TerminalScreen::renderAll() {
  for (int index = 0; index < kCells; ++index) render(index);
}

void TerminalConsole::TerminalScreen::render(int index) {
  if (!owner_.open_) return;
  const int row = index / kColumns;
  const int column = index % kColumns;
  if (row >= LINES || column >= COLS) return;  // a terminal shrunk below 80x25
  const uint16_t cell = cells_[index];
  short pair = 0;
  unsigned attrs = A_NORMAL;
  owner_.cellStyle(static_cast<uint8_t>(cell >> 8), pair, attrs);
  wchar_t text[2] = {owner_.glyphs_[cell & 0xFF], L'\0'};
  cchar_t glyph;
  setcchar(&glyph, text, attrs, pair, nullptr);
  // The bottom-right cell reports an error because the cursor cannot move
  // past it, but the cell is written.
  mvwadd_wch(stdscr, row, column, &glyph);
}

bool TerminalConsole::TerminalKeyboard::readInput(int timeoutMs) {
  wtimeout(stdscr, timeoutMs);
  wint_t input = 0;
  const int kind = wget_wch(stdscr, &input);
  if (kind == ERR) {
    if (InputHungUp()) ProcessExit(128 + SIGHUP);
    return false;
  }
  if (kind == KEY_CODE_YES && input == KEY_RESIZE) {
    owner_.onResize();
    return false;
  }
  int codes[2];
  const int n = DecodeTerminalKey(kind == KEY_CODE_YES, static_cast<uint32_t>(input), codes);
  for (int k = 0; k < n && queued_ < static_cast<int>(queue_.size()); ++k) queue_[queued_++] = codes[k];
  return n > 0;
}

int TerminalConsole::TerminalKeyboard::getKey() {
  while (queued_ == 0) {
    CheckTermination();
    readInput(kKeyPollMs);
  }
  const int code = queue_[0];
  queue_[0] = queue_[1];
  --queued_;
  return code;
}

bool TerminalConsole::TerminalKeyboard::keyWaiting() {
  CheckTermination();
  return queued_ > 0 || readInput(0);
}

}  // namespace morva::linux_backend
