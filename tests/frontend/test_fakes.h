// The fakes as a test uses them: where each is built, the numbers their
// processes recorded in "fake-pids" (see fakes/fake.h), whether each still
// runs, and a way to end whatever is left of them.
#pragma once

#include "scratch.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#define PROGRAM_SUFFIX ".exe"
#else
#define PROGRAM_SUFFIX ""
#endif
// A fake's program, in the FAKES_DIR the suite was built with.
#define FAKE(name) FAKES_DIR "/" name PROGRAM_SUFFIX

namespace test_fakes {

inline std::vector<long> Recorded(const std::filesystem::path &folder)
{
	std::istringstream lines(testing_support::Read_Text(folder / "fake-pids").value_or(""));
	std::vector<long> pids;
	for (long pid; lines >> pid;)
		pids.push_back(pid);
	return pids;
}

// Not reaped yet counts as running on Linux, as kill() sees it.
inline bool Is_Running(long pid)
{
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

// The fake and, on Linux, the group it may lead.
inline void Kill(long pid)
{
#ifdef _WIN32
	HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
	if (process == nullptr)
		return;
	TerminateProcess(process, 1);
	WaitForSingleObject(process, INFINITE);
	CloseHandle(process);
#else
	kill(-static_cast<pid_t>(pid), SIGKILL);
	kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}

inline void Kill_All(const std::filesystem::path &folder)
{
	for (long pid : Recorded(folder))
		Kill(pid);
}

} // namespace test_fakes
