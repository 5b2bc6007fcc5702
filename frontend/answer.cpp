/*
 * Turns a parsed command line into one answer through the writer, whose virtual methods decide
 * where the text goes, and hands back the exit status.
 */
#include "answer.h"

#include "console.h"

int Answer_Writer::Convert(const Command_Line &line)
{
	Standard_Text text;
	return Convert_In_Console(line, text);
}

int Answer_Without_Window(const Command_Line &line, Answer_Writer &writer)
{
	using Stream = Answer_Writer::Stream;
	// Without a default label, a compiler can warn when a new action has no case.
	switch (line.action) {
	case Command_Line::Action::show_help:
		return writer.Tell(Stream::output, Help_Text(), 0);
	case Command_Line::Action::show_version:
		return writer.Tell(Stream::output, Version_Text(), 0);
	case Command_Line::Action::refuse:
		return writer.Tell(Stream::error, Refusal_Text(line), 2);
	case Command_Line::Action::convert:
		return writer.Convert(line);
	case Command_Line::Action::open_window:
		break;
	}
	return 0;
}
