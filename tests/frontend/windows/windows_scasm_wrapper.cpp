// A Windows assembler that hands the work to a worker, a Windows process of
// its own that Wine starts, and waits for it. The worker says when it runs,
// and writes only when the test says so, so that a worker outliving its
// wrapper shows.
#include "fake.h"

#include <string>

namespace {

int Run_Worker()
{
	HANDLE file = CreateFileW(L"fake-worker-started", GENERIC_WRITE, 0, nullptr,
				  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE || !CloseHandle(file))
		return 98;
	while (!fake::Exists(L"fake-go"))
		Sleep(10);
	fake::Write_Slowly(L"late", "", 0);
	fake::Write_Slowly(L"Scaerror.log", "Fake Windows Scasm: late worker\r\n", 0);
	fake::Write_Slowly(L"test.bgl", fake::Bgl_With("\x01"), 0);
	return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
	if (argc > 1 && std::wstring(argv[1]) == L"worker")
		return Run_Worker();
	wchar_t own[32768];
	DWORD got = GetModuleFileNameW(nullptr, own, 32768);
	if (got == 0 || got == 32768)
		return 1;
	std::wstring command_line = L"\"" + std::wstring(own, got) + L"\" worker";
	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	PROCESS_INFORMATION worker = {};
	if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
			    nullptr, &startup, &worker))
		return 2;
	WaitForSingleObject(worker.hProcess, INFINITE);
	return 0;
}
