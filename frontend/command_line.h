// What Pemberlin is asked to do by its command line: open the window, with
// the fields filled in or not, run Convert without a window, or print a
// short text and end.
#pragma once

#include <string>

struct Command_Line {
	enum class Action { open_window, convert, show_help, show_version, refuse };

	Action action = Action::open_window;
	std::string source; // fills the source field
	std::string output; // fills the output field
	bool keep = false;  // Test.bgl stays after a conversion without a window
	std::string complaint; // why the line was refused
};

// Reads `Pemberlin [SOURCE [OUTPUT]]`, `Pemberlin --convert [--keep] SOURCE
// OUTPUT` (or -c), `--help` and `--version`; after "--" every argument is a
// path, even one starting with '-'.
Command_Line Read_Command_Line(int argc, const char *const *argv);

std::string Help_Text();
std::string Version_Text();
// The complaint and how to call the program, for standard error.
std::string Refusal_Text(const Command_Line &line);
