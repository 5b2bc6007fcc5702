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
int Tell(DWORD which, const std::string &text, int status, UINT icon)
{
	HANDLE out = GetStdHandle(which);
	if (out == nullptr || out == INVALID_HANDLE_VALUE) {
		MessageBoxW(nullptr, files::Wide(text).c_str(), L"Pemberlin", MB_OK | icon);
		return status;
	}
	std::string lines;
	for (char c : text) {
		if (c == '\n')
			lines += '\r';
		lines += c;
	}
	DWORD mode;
	if (GetConsoleMode(out, &mode)) {
		std::wstring wide = files::Wide(lines);
		DWORD written = 0;
		bool whole = WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()),
					   &written, nullptr) &&
			     written == wide.size();
		return whole ? status : 1;
	}
	return files::Write_All(out, lines.data(), lines.size()) ? status : 1;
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
		return Tell(STD_OUTPUT_HANDLE, Help_Text(), 0, MB_ICONINFORMATION);
	case Command_Line::Action::show_version:
		return Tell(STD_OUTPUT_HANDLE, Version_Text(), 0, MB_ICONINFORMATION);
	case Command_Line::Action::refuse:
		return Tell(STD_ERROR_HANDLE, Refusal_Text(line), 2, MB_ICONSTOP);
	case Command_Line::Action::open_window:
		break;
	}
	try {
		TForm1 Form1;
		Form1.Set_Source(line.source);
		Form1.Set_Output(line.output);
		Form1.Show(show_command);
		return TForm1::Run_Message_Loop(Form1.Handle);
	} catch (const std::exception &e) {
		return Tell(STD_ERROR_HANDLE, std::string("Pemberlin: ") + e.what() + "\n", 1,
			    MB_ICONSTOP);
	}
}
