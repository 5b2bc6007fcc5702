#include "answer.h"

#include "console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A short write is an error, and so is a failed flush. The help or the
// version that did not go out is said on standard error, or the user sees
// a failure with no word of why; a refusal that did not is said nowhere.
int Tell(std::FILE *stream, const std::string &text, int status)
{
	bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
	if (written && std::fflush(stream) == 0)
		return status;
	if (stream == stdout) {
		std::string error = "Pemberlin: cannot write to standard output: " +
				    std::string(std::strerror(errno)) + ".\n";
		if (std::fwrite(error.data(), 1, error.size(), stderr) == error.size())
			std::fflush(stderr);
	}
	return 1;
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
