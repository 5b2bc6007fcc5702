/*
 * Turns the parsed line's action into text on a standard stream, or a console conversion, and the
 * outcome into the exit status.
 */
#include "answer.h"

#include "console.h"

#include <cstdio>
#include <string>

namespace {

// A short write is an error, and so is a failed flush.
int Tell(std::FILE *stream, const std::string &text, int status)
{
	bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
	// Text still buffered can fail at the flush, as on a full disk; then even a refusal's 2
	// becomes 1.
	return written && std::fflush(stream) == 0 ? status : 1;
}

} // namespace

int Answer_Without_Window(const Command_Line &line)
{
	switch (line.action) {
	case Command_Line::Action::show_help:
		return Tell(stdout, Help_Text(), 0);
	case Command_Line::Action::show_version:
		return Tell(stdout, Version_Text(), 0);
	case Command_Line::Action::refuse:
		return Tell(stderr, Refusal_Text(line), 2);
	case Command_Line::Action::convert: {
		Standard_Text text;
		return Convert_In_Console(line, text);
	}
	case Command_Line::Action::open_window:
		break;
	}
	return 0;
}
