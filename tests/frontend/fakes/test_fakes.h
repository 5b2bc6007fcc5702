// The fakes as a test uses them, in one place for every suite: where each
// is built, the numbers their processes recorded in "fake-pids" (see
// fake.h), whether each still runs, and a way to end whatever is left of
// them. No test framework: the Qt window's harness uses it as the
// GoogleTest suites do. The build gives FAKES_DIR with the fakes' target.
#pragma once

#include "scratch.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#define PROGRAM_SUFFIX ".exe"
#else
#define PROGRAM_SUFFIX ""
#endif

namespace test_fakes {

// The fake called `name` ("scasm_hang"), as the build made it: its path in
// UTF-8, on Windows on the drive the suite started on.
inline std::string Fake(std::string_view name)
{
	return testing_support::Utf8_Of(
	    testing_support::Built_Path(FAKES_DIR "/" + std::string(name) + PROGRAM_SUFFIX));
}

// Every process of the fakes run in `folder`, in the order they started.
inline std::vector<long> Recorded(const std::filesystem::path &folder)
{
	std::istringstream lines(testing_support::Read_Text(folder / "fake-pids").value_or(""));
	std::vector<long> pids;
	for (long pid; lines >> pid;)
		pids.push_back(pid);
	return pids;
}

// The process of the last fake called in `folder`; -1 before any was.
inline long Last_Called(const std::filesystem::path &folder)
{
	std::string pid = testing_support::Read_Text(folder / "fake-pid").value_or("");
	return pid.empty() ? -1 : std::stol(pid);
}

// Not reaped yet counts as running on Linux, as kill() sees it. A number
// that another user's process has taken since is no fake's.
inline bool Is_Running(long pid)
{
	if (pid <= 0)
		return false;
#ifdef _WIN32
	HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
	if (process == nullptr)
		return false;
	bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
	CloseHandle(process);
	return running;
#else
	return kill(static_cast<pid_t>(pid), 0) == 0;
#endif
}

// Ended, or on Linux ended and waiting to be reaped by someone else.
inline bool Has_Ended(long pid)
{
#ifndef _WIN32
	std::string stat =
	    testing_support::Read_Text("/proc/" + std::to_string(pid) + "/stat").value_or("");
	size_t close = stat.rfind(')');
	if (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0)
		return true;
#endif
	return !Is_Running(pid);
}

// Whether `done` holds within a bound far beyond any honest case.
template <typename Done> bool Within_Seconds(int seconds, Done done)
{
	for (int i = 0; i < seconds * 100 && !done(); i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	return done();
}

// Whether every process the fakes recorded in `folder` has ended.
inline bool All_Ended(const std::filesystem::path &folder)
{
	for (long pid : Recorded(folder))
		if (!Has_Ended(pid))
			return false;
	return true;
}

#ifndef _WIN32
// Whether the process works in `folder`: a recorded number may have been
// reused since, and a process of a run works in the run's folder.
inline bool Works_In(long pid, const std::filesystem::path &folder)
{
	std::error_code unknown;
	std::filesystem::path cwd =
	    std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", unknown);
	return !unknown && std::filesystem::equivalent(cwd, folder, unknown);
}

// The processes, other than this one, that work in `folder` and have not
// ended: whatever a run left there, recorded or not (Wine puts some of what
// it starts in sessions of their own).
inline std::vector<long> Processes_Working_In(const std::filesystem::path &folder)
{
	std::vector<long> found;
	std::error_code unreadable;
	for (const auto &entry : std::filesystem::directory_iterator("/proc", unreadable)) {
		std::string name = entry.path().filename().string();
		if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
			continue;
		long pid = std::stol(name);
		if (pid != getpid() && Works_In(pid, folder) && !Has_Ended(pid))
			found.push_back(pid);
	}
	return found;
}
#endif

// A fake still running in `folder` and, on Linux, the group it may lead.
inline void Kill(long pid, const std::filesystem::path &folder)
{
	if (Has_Ended(pid))
		return;
#ifdef _WIN32
	(void)folder;
	HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
	if (process == nullptr)
		return;
	TerminateProcess(process, 1);
	WaitForSingleObject(process, INFINITE);
	CloseHandle(process);
#else
	if (!Works_In(pid, folder))
		return;
	kill(-static_cast<pid_t>(pid), SIGKILL);
	kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}

// Whatever is left of the fakes run in `folder`, whether the test passed or
// not: a fake left running would hold ctest's output pipe open, and ctest
// would wait for it until its time-out instead of reporting the failure.
inline void Kill_All(const std::filesystem::path &folder)
{
	for (long pid : Recorded(folder))
		Kill(pid, folder);
}

} // namespace test_fakes
