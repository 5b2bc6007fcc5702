// Starts the hanging helper beside it, writes its process id into
// "grandchild.pid" in the working folder, then hangs itself: stands for an
// assembler that starts programs of its own.
#include "files.h"

#include <windows.h>

#include <string>

namespace {

std::wstring Own_Folder()
{
	wchar_t path[32768];
	DWORD got = GetModuleFileNameW(nullptr, path, 32768);
	std::wstring own(path, got);
	return own.substr(0, own.find_last_of(L"\\/"));
}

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

int wmain()
{
	std::wstring hang = Own_Folder() + L"\\platform_helper_hang.exe";
	std::wstring command_line = L"\"" + hang + L"\"";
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
