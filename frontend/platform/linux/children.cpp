// What becomes of a started child: its reaping, its killing and its
// group's, the waits on its end, and what it leaves to read.
#include "children.h"
#include "descriptors.h"
#include "guard.h"
#include "platform.h"
#include "tail.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace platform {

namespace {

// The state letter and process group from /proc/PID/stat; false if the
// process is gone or the line cannot be read.
bool Read_Process_Stat(const char *pid, char &state, pid_t &group)
{
	std::string path = std::string("/proc/") + pid + "/stat";
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	char text[512];
	ssize_t got = read(fd, text, sizeof text - 1);
	Close_Descriptor(fd);
	if (got <= 0)
		return false;
	text[got] = '\0';
	// The name in parentheses may hold anything, ')' too: the fields
	// start after the last one.
	const char *fields = std::strrchr(text, ')');
	int parent = 0, pgrp = 0;
	if (fields == nullptr || std::sscanf(fields + 1, " %c %d %d", &state, &parent, &pgrp) != 3)
		return false;
	group = pgrp;
	return true;
}

bool Is_Number(const char *name)
{
	if (*name == '\0')
		return false;
	for (; *name != '\0'; ++name)
		if (*name < '0' || *name > '9')
			return false;
	return true;
}

int Exit_Status(int wait_status)
{
	if (WIFSIGNALED(wait_status))
		return 128 + WTERMSIG(wait_status);
	return WEXITSTATUS(wait_status);
}

} // namespace

void Wait_For_End(pid_t pid)
{
	while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
	}
}

Child::~Child()
{
	Kill_Group(*this);
}

Child::Child(Child &&other) noexcept
	: pid_(std::exchange(other.pid_, -1)), pidfd_(std::exchange(other.pidfd_, -1)),
	  output_fd_(std::exchange(other.output_fd_, -1)), group_(std::exchange(other.group_, -1)),
	  tail_(std::move(other.tail_))
{
}

Child &Child::operator=(Child &&other) noexcept
{
	if (this != &other) {
		Kill_Group(*this);
		pid_ = std::exchange(other.pid_, -1);
		pidfd_ = std::exchange(other.pidfd_, -1);
		output_fd_ = std::exchange(other.output_fd_, -1);
		group_ = std::exchange(other.group_, -1);
		tail_ = std::move(other.tail_);
	}
	return *this;
}

// Closing these loses no data, so a failed close has nothing to report.
void Child::Forget_Process()
{
	pid_ = -1;
	group_ = -1;
	Close_Descriptor(pidfd_);
}

bool Has_Process(const Child &child)
{
	return child.Pid() > 0;
}

bool Reap_Child(Child &child, int &status)
{
	if (child.pid_ <= 0)
		return false;
	// Looked at first without reaping: the guard lets go of the number
	// before it can be another process's.
	if (!Wait_For_Child(child, 0))
		return false;
	Unguard_Child(child.pid_);
	int wait_status = 0;
	pid_t got;
	do
		got = waitpid(child.pid_, &wait_status, WNOHANG);
	while (got < 0 && errno == EINTR);
	if (got == 0)
		return false;
	// ECHILD: a SIGCHLD handler elsewhere took the status; the child is
	// gone all the same, and waiting on would never end.
	status = got < 0 ? -1 : Exit_Status(wait_status);
	child.Forget_Process();
	return true;
}

void Kill_Child(Child &child)
{
	if (child.pid_ > 0) {
		kill(child.pid_, SIGKILL);
		Unguard_Child(child.pid_);
		Wait_For_End(child.pid_);
	}
	child.Forget_Process();
	Close_Descriptor(child.output_fd_);
	child.tail_.reset();
}

void Signal_Group(const Child &child, int signal)
{
	if (child.Group() > 0)
		kill(-child.Group(), signal);
}

bool Ask_Group_To_End(const Child &child)
{
	Signal_Group(child, SIGTERM);
	return true;
}

void Kill_Group(Child &child)
{
	Signal_Group(child, SIGKILL);
	Kill_Child(child);
}

bool Group_Has_Live_Members(pid_t group)
{
	DIR *processes = opendir("/proc");
	if (processes == nullptr)
		return false;
	bool found = false;
	while (const dirent *entry = readdir(processes)) {
		char state = 0;
		pid_t member_of = 0;
		if (Is_Number(entry->d_name) && Read_Process_Stat(entry->d_name, state, member_of) &&
		    member_of == group && state != 'Z' && state != 'X') {
			found = true;
			break;
		}
	}
	closedir(processes);
	return found;
}

void End_Group(Child &child, int grace_ms)
{
	static constexpr int kLookEveryMs = 10;
	Signal_Group(child, SIGTERM);
	for (int waited = 0; child.Group() > 0 && waited < grace_ms; waited += kLookEveryMs) {
		if (!Group_Has_Live_Members(child.Group()))
			break;
		usleep(kLookEveryMs * 1000);
	}
	Kill_Group(child);
}

bool Wait_For_Child(const Child &child, int timeout_ms)
{
	if (child.Pidfd() < 0)
		return true;
	pollfd end = {child.Pidfd(), POLLIN, 0};
	int ready;
	do
		ready = poll(&end, 1, timeout_ms);
	while (ready < 0 && errno == EINTR);
	return ready == 1;
}

std::string Read_Output(Child &child, size_t limit)
{
	std::string output;
	char block[65536];
	off_t offset = 0;
	while (child.output_fd_ >= 0 && output.size() < limit) {
		size_t wanted = std::min(sizeof block, limit - output.size());
		// pread from our own offset: the child moved the shared one.
		ssize_t got = pread(child.output_fd_, block, wanted, offset);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			break;
		output.append(block, static_cast<size_t>(got));
		offset += got;
	}
	Close_Descriptor(child.output_fd_);
	return output;
}

void Restore_Signal_Defaults()
{
	struct sigaction action = {};
	action.sa_handler = SIG_DFL;
	sigemptyset(&action.sa_mask);
	sigaction(SIGCHLD, &action, nullptr);
}

namespace {

// As the program loads, before any of it runs: a program started with
// SIGCHLD ignored is never so for a moment. Starts restore it again, should
// anything have ignored it since.
[[maybe_unused]] const bool signal_defaults_restored = (Restore_Signal_Defaults(), true);

} // namespace

End_Signal End_Signal_Of(const Child &child)
{
	return child.Pidfd();
}

std::string Describe_End(const Child &child)
{
	if (child.Pid() <= 0)
		return "";
	siginfo_t info = {};
	// WNOWAIT: the child stays unreaped, and its group safe to signal.
	if (waitid(P_PID, static_cast<id_t>(child.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
	    info.si_pid == 0)
		return "";
	if (info.si_code == CLD_EXITED)
		return "exit status " + std::to_string(info.si_status);
	const char *name = strsignal(info.si_status);
	return "signal " + std::to_string(info.si_status) + (name ? std::string(" (") + name + ")" : "");
}

} // namespace platform
