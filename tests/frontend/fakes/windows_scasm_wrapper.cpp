// A Windows assembler that hands the work to a worker, a Windows process of
// its own that Wine starts, and waits for it. The worker says when it runs,
// and writes only when the test says so, so that a worker outliving its
// wrapper shows.
#include "fake.h"

#include <string>

namespace {

int Run_Worker()
{
	fake::Touch("fake-worker-started");
	fake::Write_Late_When_Told();
	fake::Write_Slowly("Scaerror.log", "Fake Windows Scasm: late worker\r\n", 0);
	fake::Write_Slowly("test.bgl", fake::Bgl_With("\x01"), 0);
	return 0;
}

} // namespace

int Program_Main(int argc, char **argv)
{
	if (argc > 1 && std::string(argv[1]) == "worker")
		return Run_Worker();
	wchar_t own[32768];
	DWORD got = GetModuleFileNameW(nullptr, own, 32768);
	if (got == 0 || got == 32768)
		return 1;
	std::wstring command_line = L"\"" + std::wstring(own, got) + L"\" worker";
	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	PROCESS_INFORMATION worker = {};
	if (!files::Create_Process(nullptr, command_line.data(), false, 0, nullptr, &startup,
				   &worker))
		return 2;
	WaitForSingleObject(worker.hProcess, INFINITE);
	return 0;
}
