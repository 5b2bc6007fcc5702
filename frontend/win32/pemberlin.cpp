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
int Tell(files::File out, const std::string &text, int status, UINT icon)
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
	std::vector<std::string> args;
	for (int i = 0; i < __argc; ++i)
		args.push_back(files::Utf8(__wargv[i]));
	std::vector<const char *> argv;
	for (const std::string &arg : args)
		argv.push_back(arg.c_str());
	return Read_Command_Line(static_cast<int>(argv.size()), argv.data());
}

// From a console, the text goes to the handles given or to that console;
// from Explorer, into one box once the run is over.
int Convert_Without_Window(const Command_Line &line)
{
	platform::Join_Parent_Console();
	if (Has_Handle(files::Standard_Output()) && Has_Handle(files::Standard_Error())) {
		Standard_Text text;
		return Convert_In_Console(line, text);
	}
	Gathered_Text text;
	int status = Convert_In_Console(line, text);
	if (!text.Text().empty())
		Tell(nullptr, text.Text(), status, status == 0 ? MB_ICONINFORMATION : MB_ICONSTOP);
	return status;
}

// What a line that opens no window prints, and the exit status.
int Answer(const Command_Line &line)
{
	switch (line.action) {
	case Command_Line::Action::show_help:
		return Tell(files::Standard_Output(), Help_Text(), 0, MB_ICONINFORMATION);
	case Command_Line::Action::show_version:
		return Tell(files::Standard_Output(), Version_Text(), 0, MB_ICONINFORMATION);
	case Command_Line::Action::refuse:
		return Tell(files::Standard_Error(), Refusal_Text(line), 2, MB_ICONSTOP);
	case Command_Line::Action::convert:
		return Convert_Without_Window(line);
	case Command_Line::Action::open_window:
		break;
	}
	return 0;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show_command)
{
	Command_Line line = Read_Own_Command_Line();
	if (line.action != Command_Line::Action::open_window)
		return Answer(line);
	try {
		TForm1 Form1;
		Form1.Set_Source(line.source);
		Form1.Set_Output(line.output);
		Form1.Show(show_command);
		return Pemberlin_Application::Run_Message_Loop(Form1.Handle);
	} catch (const std::exception &e) {
		return Tell(files::Standard_Error(), std::string("Pemberlin: ") + e.what() + "\n", 1,
			    MB_ICONSTOP);
	}
}
