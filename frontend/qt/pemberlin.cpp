#include "application.h"
#include "command_line.h"
#include "console.h"
#include "main.h"

#include <cstdio>
#include <string>

namespace {

// A short write is an error, and so is a failed flush.
int Print(std::FILE *stream, const std::string &text, int status)
{
	bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
	return written && std::fflush(stream) == 0 ? status : 1;
}

} // namespace

int main(int argc, char **argv)
{
	// Read before the application exists: the texts and a conversion
	// without a window need no display.
	Command_Line line = Read_Command_Line(argc, argv);
	switch (line.action) {
	case Command_Line::Action::show_help:
		return Print(stdout, Help_Text(), 0);
	case Command_Line::Action::show_version:
		return Print(stdout, Version_Text(), 0);
	case Command_Line::Action::refuse:
		return Print(stderr, Refusal_Text(line), 2);
	case Command_Line::Action::convert: {
		Standard_Text text;
		return Convert_In_Console(line, text);
	}
	case Command_Line::Action::open_window:
		break;
	}
	Pemberlin_Application app(argc, argv);
	TForm1 Form1;
	Form1.Edit1->setText(QString::fromLocal8Bit(line.source));
	Form1.Edit2->setText(QString::fromLocal8Bit(line.output));
	Form1.show();
	return app.exec();
}
