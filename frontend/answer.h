// What Pemberlin answers to a command line that opens no window: the help,
// the version, a refusal, or a conversion in the console. Every program
// that reads Pemberlin's command line (Linux's Pemberlin and its window
// program, Pemberlin.exe, Pemberlin.com) answers alike through this one
// function; they differ only in where they write. Toolkit-free, so that a
// program answers these without loading a window's libraries.
#pragma once

#include "command_line.h"

#include <string>

// How a program writes what it answers.
class Answer_Writer {
public:
	enum class Stream { output, error };

	virtual ~Answer_Writer() = default;
	// Writes `text` to standard output or standard error, or where this
	// program shows it without them; gives `status`, or 1 where not all
	// of it went out.
	virtual int Tell(Stream stream, const std::string &text, int status) = 0;
	// Converts as `line` asks and gives the exit status. Unless a program
	// writes elsewhere, the status line goes to standard output and the
	// messages to standard error as they come.
	virtual int Convert(const Command_Line &line);
};

// Answers `line` through `writer` and gives the exit status: 0 for the help
// and the version, 2 for a refusal, the conversion's own; 0 for a line that
// opens a window, which is not answered here.
int Answer_Without_Window(const Command_Line &line, Answer_Writer &writer);
