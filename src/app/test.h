// The command-line front end: the option table and its dispatcher.
#pragma once

#include "app/system.h"

namespace morva {

constexpr int command_line_len = 54;

struct CommandLineEntry {
  char word[4][16];  // an empty word ends the row's words
  CommandHandler handler;
};

extern const CommandLineEntry command_line[command_line_len];

// Runs the handler of the first row whose words match the arguments and
// returns its result; 100 when no row matched. A result of 100 prints the
// help text.
int test_main(System& sys, int argc, char** argv);

// Prints the help text; returns 0.
int print_usage(System& sys, int argc, char** argv);

}  // namespace morva
