// Pemberlin.com: Pemberlin for the command prompt. A prompt waits for a
// console program and not for a window program, and it finds Pemberlin.com
// before Pemberlin.exe when "pemberlin" is typed; so `pemberlin -c a.asm
// a.mdl` waits for the run, prints in that console and leaves its exit
// status in %ERRORLEVEL%. Without --convert it starts the window program
// beside it and returns at once, as the prompt does for a window program.
// It has no window code of its own.
#include "answer.h"
#include "command_line.h"
#include "files.h"
#include "platform.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The text, and the status, or 1 where not all of it went out.
int Print_Answer(files::File out, const std::string &text, int status)
{
	return files::Write_Text(out, text) ? status : 1;
}

// In this program's own console, or wherever its handles are redirected.
class Console_Writer : public Answer_Writer {
public:
	int Tell(Stream stream, const std::string &text, int status) override
	{
		return Print_Answer(stream == Stream::error ? files::Standard_Error()
							    : files::Standard_Output(),
				    text, status);
	}
};

// Pemberlin.exe in the folder this program was started from: never looked
// for anywhere else, so that no other program of that name opens instead.
std::string Find_Window_Program()
{
	std::string own = platform::Own_Program_Path();
	size_t separator = own.find_last_of("\\/");
	if (separator == std::string::npos)
		return "";
	return own.substr(0, separator + 1) + "Pemberlin.exe";
}

// The arguments as the runtime split them from the command line, in UTF-16
// as they came, without the program's own name.
std::vector<std::wstring> Read_Wide_Arguments()
{
	std::vector<std::wstring> args;
	for (int i = 1; i < __argc; ++i)
		args.emplace_back(__wargv[i]);
	return args;
}

// The window opens as the prompt's `start /min` or a shortcut asks, and
// with no standard handles, as from Explorer: one that held this program's
// output (a pipe, say) would keep its reader waiting until the window
// closed. The null handles say so outright, since a child started without
// inheritance is otherwise handed copies of its parent's standard handles.
STARTUPINFOW Make_Window_Startup()
{
	STARTUPINFOW own = {};
	own.cb = sizeof own;
	GetStartupInfoW(&own);
	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	startup.dwFlags = STARTF_USESTDHANDLES;
	if (own.dwFlags & STARTF_USESHOWWINDOW) {
		startup.dwFlags |= STARTF_USESHOWWINDOW;
		startup.wShowWindow = own.wShowWindow;
	}
	return startup;
}

// Starts the window with the same arguments and leaves it running. It
// inherits no handle of this program's and joins no console: a console
// kept alive by the window would keep this program's output open with it.
int Open_Window()
{
	std::string program = Find_Window_Program();
	if (program.empty()) {
		std::string reason = files::Reason(files::Last_Error());
		return Print_Answer(files::Standard_Error(),
				    "Cannot start Pemberlin.exe for the window: " + reason + ".\n", 1);
	}
	std::wstring wide_program = files::Wide(program);
	std::wstring line = files::Make_Command_Line(wide_program, Read_Wide_Arguments());
	STARTUPINFOW startup = Make_Window_Startup();
	PROCESS_INFORMATION started = {};
	if (!files::Create_Process(wide_program.c_str(), line.data(), false, DETACHED_PROCESS,
				   nullptr, &startup, &started)) {
		std::string reason = files::Reason(files::Last_Error());
		Print_Answer(files::Standard_Error(),
			     "Cannot start " + program + " for the window: " + reason + ".\n", 1);
		return 1;
	}
	CloseHandle(started.hThread);
	CloseHandle(started.hProcess);
	return 0;
}

} // namespace

// The same texts and statuses as Pemberlin.exe gives with standard handles,
// in this program's own console or wherever they are redirected.
int Program_Main(int argc, char **argv)
{
	Command_Line line = Read_Command_Line(argc, argv);
	if (line.action == Command_Line::Action::open_window)
		return Open_Window();
	Console_Writer writer;
	return Answer_Without_Window(line, writer);
}
