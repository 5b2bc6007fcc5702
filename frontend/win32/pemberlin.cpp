#include "answer.h"
#include "application.h"
#include "command_line.h"
#include "console.h"
#include "files.h"
#include "main.h"
#include "platform.h"

#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

bool Has_Handle(files::File file)
{
	return file != nullptr && file != INVALID_HANDLE_VALUE;
}

// A window program has standard handles only where its starter gave it
// some (a redirection, say); the text goes there, or else into a box.
// A short write is an error.
int Tell_Handle_Or_Box(files::File out, const std::string &text, int status, UINT icon)
{
	if (!Has_Handle(out)) {
		MessageBoxW(nullptr, files::Wide(text).c_str(), L"Pemberlin", MB_OK | icon);
		return status;
	}
	return files::Write_Text(out, text) ? status : 1;
}

// The arguments as the runtime split them, by the standard rule, in UTF-8.
Command_Line Read_Own_Command_Line()
{
	std::vector<std::string> args = files::Utf8_Arguments(__argc, __wargv);
	std::vector<const char *> argv;
	for (const std::string &arg : args)
		argv.push_back(arg.c_str());
	return Read_Command_Line(static_cast<int>(argv.size()), argv.data());
}

// What a line that opens no window prints: a box has a stop icon for what
// standard error would say.
class Window_Program_Writer : public Answer_Writer {
public:
	int Tell(Stream stream, const std::string &text, int status) override
	{
		if (stream == Stream::error)
			return Tell_Handle_Or_Box(files::Standard_Error(), text, status, MB_ICONSTOP);
		return Tell_Handle_Or_Box(files::Standard_Output(), text, status,
					  MB_ICONINFORMATION);
	}

	// From a console, the text goes to the handles given or to that
	// console; from Explorer, into one box once the run is over.
	int Convert(const Command_Line &line) override
	{
		platform::Join_Parent_Console();
		if (Has_Handle(files::Standard_Output()) && Has_Handle(files::Standard_Error()))
			return Answer_Writer::Convert(line);
		Gathered_Text text;
		int status = Convert_In_Console(line, text);
		if (!text.Text().empty())
			Tell_Handle_Or_Box(nullptr, text.Text(), status,
					   status == 0 ? MB_ICONINFORMATION : MB_ICONSTOP);
		return status;
	}
};

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show_command)
{
	Command_Line line = Read_Own_Command_Line();
	Window_Program_Writer writer;
	if (line.action != Command_Line::Action::open_window)
		return Answer_Without_Window(line, writer);
	try {
		TForm1 Form1;
		Form1.Set_Source(line.source);
		Form1.Set_Output(line.output);
		Form1.Show(show_command);
		return Pemberlin_Application::Run_Message_Loop(Form1.Handle);
	} catch (const std::exception &e) {
		return writer.Tell(Answer_Writer::Stream::error,
				   std::string("Pemberlin: ") + e.what() + "\n", 1);
	}
}
