/*
 * Lets the tests run the helper programs in the "helpers" folder beside the suite and look at what
 * a child process still holds. Holder::Start launches hold_open with a pipe as its standard output
 * and waits for one byte, which says that the file is open; an empty result means success, else it
 * is the reason. Holder::Stop ends that process, and the remaining functions report on handles and
 * children.
 */
#include "helper_programs.h"

#include "files.h"

#include <cstdint>
#include <stdexcept>

using files::Utf8;
using files::Wide;

std::string Own_Folder()
{
	wchar_t path[32768];
	DWORD got = GetModuleFileNameW(nullptr, path, 32768);
	// A result as large as the buffer means the path was cut short, so it counts as a failure like
	// zero.
	if (got == 0 || got >= 32768)
		throw std::runtime_error("cannot tell the suite's own path: Windows error " +
					 std::to_string(GetLastError()));
	std::wstring own(path, got);
	return Utf8(own.substr(0, own.find_last_of(L"\\/")));
}

std::string Helper_Path(const std::string &name)
{
	return Own_Folder() + "\\helpers\\platform_helper_" + name + ".exe";
}

std::string Holder::Start(const std::string &file, bool exclusive)
{
	SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
	HANDLE read_end = nullptr, write_end = nullptr;
	if (!CreatePipe(&read_end, &write_end, &inherit, 0))
		return "cannot make a pipe";
	// The child needs the write end alone, so the read end is taken out of inheritance again.
	SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
	std::wstring path = Wide(Helper_Path("hold_open"));
	std::wstring command_line = L"\"" + path + L"\" \"" + Wide(file) + L"\"" +
				    (exclusive ? L" exclusive" : L"");
	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdOutput = write_end;
	PROCESS_INFORMATION started = {};
	bool ok = files::Create_Process(path.c_str(), command_line.data(), true, CREATE_NO_WINDOW,
					nullptr, &startup, &started);
	// Our copy must go before the wait: while it is open the pipe cannot break, and a helper that
	// ended early would go unnoticed until the tries run out.
	CloseHandle(write_end);
	if (!ok) {
		CloseHandle(read_end);
		return "cannot start " + Utf8(path);
	}
	CloseHandle(started.hThread);
	process = started.hProcess;
	// Generous: only there so a broken holder cannot hang the run.
	std::string why = "the holder never said it had the file open";
	// Peeking never blocks, as a read would, so the limit holds: 6000 tries of 10 ms are about a
	// minute.
	for (int tries = 0; tries < 6000; ++tries) {
		DWORD waiting = 0;
		if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &waiting, nullptr)) {
			why = "the holder ended without opening the file";
			break;
		}
		if (waiting > 0) {
			why = "";
			break;
		}
		Sleep(10);
	}
	CloseHandle(read_end);
	return why;
}

void Holder::Stop()
{
	if (process == nullptr)
		return;
	TerminateProcess(process, 1);
	// TerminateProcess does not wait for the end. Once this returns the holder's file is closed,
	// and a test may probe it at once.
	WaitForSingleObject(process, INFINITE);
	CloseHandle(process);
	process = nullptr;
}

bool Wait_For_End(const platform::Child &child)
{
	return WaitForSingleObject(child.Process(), 60000) == WAIT_OBJECT_0;
}

std::vector<std::string> Open_Handles()
{
	std::vector<std::string> open;
	DWORD flags = 0;
	// Handle values are multiples of four, and the query fails for one that is not open.
	for (uintptr_t value = 4; value < 0x10000; value += 4)
		if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
			open.push_back(std::to_string(value));
	return open;
}

// Joins the names of the handles that are not null: "process, output" for a child without a job,
// an empty string when none is left.
std::string Held(const platform::Child &child)
{
	std::string held;
	auto name = [&held](const char *what, void *handle) {
		if (handle != nullptr)
			held += std::string(held.empty() ? "" : ", ") + what;
	};
	name("process", child.Process());
	name("job", child.Job());
	name("output", child.Output());
	return held;
}

long Process_Id(const platform::Child &child)
{
	return static_cast<long>(GetProcessId(child.Process()));
}
