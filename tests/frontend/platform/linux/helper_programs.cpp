/*
 * Starts, ends and inspects processes for the tests through posix_spawn, a pipe, pidfds and /proc.
 * Start spawns the holder with its standard output on a pipe and returns "" only after one byte
 * has come through, so the file is open by then. Stop kills and reaps that process.
 */
#include "helper_programs.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char **environ;

std::string Own_Folder()
{
	char path[PATH_MAX];
	if (realpath(TEST_BINARY_FOLDER, path) == nullptr)
		throw std::runtime_error("cannot resolve " TEST_BINARY_FOLDER);
	return path;
}

std::string Helper_Path(const std::string &name)
{
	return Own_Folder() + "/helpers/platform_helper_" + name;
}

namespace {

std::string Wait_For_Ready(int fd)
{
	// Generous: only there so a broken holder cannot hang the run.
	pollfd ready = {fd, POLLIN, 0};
	// poll also returns 1 when the writer hangs up; the read below then gets 0 bytes, which tells
	// a holder that ended from one that is ready.
	if (poll(&ready, 1, 60000) != 1)
		return "the holder never said it had the file open";
	char byte = 0;
	if (read(fd, &byte, 1) != 1)
		return "the holder ended without opening the file";
	return "";
}

} // namespace

std::string Holder::Start(const std::string &file, bool exclusive)
{
	if (exclusive)
		return "Linux has no opening that shuts out every other";
	std::string holder = Helper_Path("hold_open");
	int ends[2];
	if (pipe2(ends, O_CLOEXEC) != 0)
		return std::string("pipe: ") + std::strerror(errno);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
	const char *argv[] = {holder.c_str(), file.c_str(), nullptr};
	int err = posix_spawn(&pid_, holder.c_str(), &actions, nullptr, const_cast<char **>(argv),
			      environ);
	posix_spawn_file_actions_destroy(&actions);
	// Our copy of the write end must go before the wait: while it is open, a holder that died
	// would not show as end of file.
	close(ends[1]);
	if (err != 0) {
		// A failed spawn leaves the pid unspecified; -1 keeps Stop from signalling a stranger.
		pid_ = -1;
		close(ends[0]);
		return "cannot start " + holder + ": " + std::strerror(err);
	}
	std::string why = Wait_For_Ready(ends[0]);
	close(ends[0]);
	return why;
}

void Holder::Stop()
{
	// kill would take 0 as our own group and -1 as every process we may signal.
	if (pid_ <= 0)
		return;
	kill(pid_, SIGKILL);
	waitpid(pid_, nullptr, 0);
	pid_ = -1;
}

bool Wait_For_End(const platform::Child &child)
{
	pollfd end = {child.Pidfd(), POLLIN, 0};
	// A pidfd turns readable when its process ends, without reaping it. The mask rejects a poll
	// that returned for an error alone.
	return poll(&end, 1, 60000) == 1 && (end.revents & POLLIN) != 0;
}

std::vector<std::string> Open_Handles()
{
	std::vector<std::string> open;
	for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
		std::error_code gone; // the listing's own descriptor, closed by now
		open.push_back(entry.path().filename().string() + " " +
			       std::filesystem::read_symlink(entry.path(), gone).string());
	}
	// Sorted as text, so "10 ..." comes before "2 ...".
	std::sort(open.begin(), open.end());
	return open;
}

std::string Held(const platform::Child &child)
{
	std::string held;
	auto name = [&held](const char *what, int value) {
		if (value != -1)
			held += std::string(held.empty() ? "" : ", ") + what + " " +
				std::to_string(value);
	};
	name("pid", child.Pid());
	name("pidfd", child.Pidfd());
	name("output", child.Output_Fd());
	// A group left with an owner that no longer holds the program would
	// be signalled when that owner goes, though the group is another's.
	name("group", child.Group());
	return held;
}

long Process_Id(const platform::Child &child)
{
	return child.Pid();
}
