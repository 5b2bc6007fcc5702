// Pemberlin as the user starts it, without any toolkit: the help, the
// version, a refusal and a conversion in the console are answered here, as
// light as the assembler and the converter typed by hand; only a window
// needs the window program, which this one becomes.
#include "answer.h"
#include "command_line.h"
#include "files.h"
#include "platform.h"
#include "qt_options.h"
#include "stdio_writer.h"
#include "window_program.h"

#include <vector>

int main(int argc, char **argv)
{
	// Before anything is opened: a closed standard output would be taken
	// by the first file, and the status line written into it.
	files::Fill_Closed_Standard_Streams();
	// Read past Qt's options, which are the window program's to take.
	std::vector<const char *> ours = Without_Qt_Options(argc, argv);
	Command_Line line = Read_Command_Line(static_cast<int>(ours.size()), ours.data());
	if (line.action != Command_Line::Action::open_window) {
		Stdio_Writer writer;
		return Answer_Without_Window(line, writer);
	}
	std::string program = platform::Own_Program_Path();
	return Become_Window_Program(Window_Program_Places(program), argv, program);
}
