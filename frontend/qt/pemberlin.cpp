#include "application.h"
#include "command_line.h"
#include "console.h"
#include "files.h"
#include "main.h"
#include "qt_options.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A short write is an error, and so is a failed flush.
int Tell(std::FILE *stream, const std::string &text, int status)
{
	bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
	return written && std::fflush(stream) == 0 ? status : 1;
}

// What a line that opens no window prints, and the exit status.
int Answer(const Command_Line &line)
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

Command_Line Read(const std::vector<const char *> &args)
{
	return Read_Command_Line(static_cast<int>(args.size()), args.data());
}

} // namespace

int main(int argc, char **argv)
{
	// Before anything is opened: a closed standard output would be taken
	// by the first file, and the status line written into it.
	files::Fill_Closed_Standard_Streams();
	// Read before the application exists, past Qt's options: the texts
	// and a conversion without a window need no display.
	Command_Line line = Read(Without_Qt_Options(argc, argv));
	if (line.action != Command_Line::Action::open_window)
		return Answer(line);
	Qt_Arguments qt(argc, argv);
	Pemberlin_Application app(qt.Count(), qt.Values());
	// Read again from what Qt left: that is ours alone.
	line = Read(qt.Left());
	if (line.action != Command_Line::Action::open_window)
		return Answer(line);
	TForm1 Form1;
	Form1.Set_Source(line.source);
	Form1.Set_Output(line.output);
	Form1.show();
	return app.exec();
}
