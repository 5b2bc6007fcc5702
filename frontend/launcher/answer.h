// What Pemberlin answers without a window: the help, the version, a refusal,
// or a conversion in the console. Toolkit-free, so that the program the
// user starts answers these without loading the window's libraries.
#pragma once

#include "command_line.h"

// Prints what `line` asks for, or converts, and gives the exit status; 0
// for a line that opens a window, which is not answered here.
int Answer_Without_Window(const Command_Line &line);
