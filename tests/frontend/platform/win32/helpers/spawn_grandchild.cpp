// Starts the program it is given (one that hangs), writes its process id
// into "grandchild.pid" in the working folder, then hangs itself: stands
// for an assembler that starts programs of its own.
#include "files.h"

#include <windows.h>

#include <string>

namespace {

// The file appears whole or not at all: the test reads it as soon as it is
// there.
bool Publish(const std::string &text)
{
	HANDLE file = CreateFileW(L"grandchild.tmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
				  FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return false;
	DWORD written = 0;
	bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written,
			    nullptr) &&
		  written == text.size();
	ok = CloseHandle(file) && ok;
	return ok && MoveFileExW(L"grandchild.tmp", L"grandchild.pid", MOVEFILE_REPLACE_EXISTING);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
	if (argc != 2)
		return 2;
	std::wstring hang = argv[1];
	std::wstring command_line = files::Make_Command_Line(hang, {});
	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	PROCESS_INFORMATION process = {};
	if (!files::Create_Process(hang.c_str(), command_line.data(), false, CREATE_NO_WINDOW,
				   nullptr, &startup, &process))
		return 1;
	if (!Publish(std::to_string(process.dwProcessId)))
		return 1;
	for (;;)
		Sleep(INFINITE);
}
