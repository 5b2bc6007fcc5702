// The window program, which Pemberlin becomes for a window: everything
// that opens none Pemberlin has answered before, yet what is left once Qt
// has taken its options may still be a line that opens none.
#include "answer.h"
#include "application.h"
#include "command_line.h"
#include "files.h"
#include "main.h"
#include "qt_options.h"
#include "stdio_writer.h"
#include "window_program.h"

#include <vector>

namespace {

Command_Line Read(const std::vector<const char *> &args)
{
	return Read_Command_Line(static_cast<int>(args.size()), args.data());
}

} // namespace

int main(int argc, char **argv)
{
	Take_Started_Program();
	// Before anything is opened: a closed standard output would be taken
	// by the first file, and the status line written into it.
	files::Fill_Closed_Standard_Streams();
	// Read before the application exists, past Qt's options: the texts
	// and a conversion without a window need no display.
	Command_Line line = Read(Without_Qt_Options(argc, argv));
	Stdio_Writer writer;
	if (line.action != Command_Line::Action::open_window)
		return Answer_Without_Window(line, writer);
	Qt_Arguments qt(argc, argv);
	Hold_Qt_Messages();
	Pemberlin_Application app(qt.Count(), qt.Values());
	Release_Qt_Messages();
	// Read again from what Qt left: that is ours alone.
	line = Read(qt.Left());
	if (line.action != Command_Line::Action::open_window)
		return Answer_Without_Window(line, writer);
	TForm1 Form1;
	Form1.Set_Source(line.source);
	Form1.Set_Output(line.output);
	Form1.show();
	return app.exec();
}
