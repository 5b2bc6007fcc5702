#include "application.h"
#include "command_line.h"
#include "files.h"
#include "main.h"

#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

// A window program has standard handles only where its starter gave it
// some (a redirection, say); the text goes there, or else into a box.
// A short write is an error.
int Tell(files::File out, const std::string &text, int status, UINT icon)
{
	if (out == nullptr || out == INVALID_HANDLE_VALUE) {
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

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int show_command)
{
	Command_Line line = Read_Own_Command_Line();
	switch (line.action) {
	case Command_Line::Action::show_help:
		return Tell(files::Standard_Output(), Help_Text(), 0, MB_ICONINFORMATION);
	case Command_Line::Action::show_version:
		return Tell(files::Standard_Output(), Version_Text(), 0, MB_ICONINFORMATION);
	case Command_Line::Action::refuse:
		return Tell(files::Standard_Error(), Refusal_Text(line), 2, MB_ICONSTOP);
	case Command_Line::Action::open_window:
		break;
	}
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
