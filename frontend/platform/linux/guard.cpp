#include "guard.h"

#include "descriptors.h"

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

namespace platform {

namespace {

enum Kind : int { kForget, kProcess, kGroup };

// What goes to the guard: one record a message, never split.
struct Record {
	pid_t pid;
	int kind;
};

// Far more than one program ever has running at once: the assembler, one
// or two asked to end, the converter.
constexpr size_t kMostListed = 256;

// Our end of the guard's socket; -1 until the guard runs.
int guard_socket = -1;
std::mutex guard_mutex;

// Signals that end a program from a terminal, a shell or kill(1): the guard
// must outlive them to do its work. Only SIGKILL ends it.
const int kIgnoredByGuard[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGPIPE, SIGALRM, SIGTERM,
			       SIGUSR1, SIGUSR2,   SIGTSTP, SIGTTIN, SIGTTOU, SIGIO,
			       SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPWR,  SIGSTKFLT};

void Close_All_But(int keep)
{
	if (keep > 0)
		syscall(SYS_close_range, 0u, static_cast<unsigned>(keep - 1), 0u);
	syscall(SYS_close_range, static_cast<unsigned>(keep + 1), ~0u, 0u);
}

// In the forked guard. The program it was forked from may have had other
// threads, whose locks stay taken here for ever: nothing below allocates
// or takes a lock, as after a fork before an exec.
[[noreturn]] void Run_Guard(int socket)
{
	// Nothing of the program's is held here: not its files (the working
	// folder's lock among them), not the pipes a parent reads to their
	// end, not its working folder, which someone may want to remove.
	Close_All_But(socket);
	if (chdir("/") != 0) {
		// Stays where it was: that pins nothing that matters.
	}
	// The program waits for this before it goes on: until now the guard
	// held copies of its descriptors, a lock on the folder among them.
	char ready = 1;
	if (send(socket, &ready, sizeof ready, MSG_NOSIGNAL) != sizeof ready)
		_exit(1);
	prctl(PR_SET_NAME, "pemberlin-guard", 0, 0, 0);
	struct sigaction ignore = {};
	ignore.sa_handler = SIG_IGN;
	sigemptyset(&ignore.sa_mask);
	for (int signal : kIgnoredByGuard)
		sigaction(signal, &ignore, nullptr);

	Record listed[kMostListed];
	size_t count = 0;
	for (;;) {
		Record record;
		ssize_t got = recv(socket, &record, sizeof record, 0);
		if (got < 0 && errno == EINTR)
			continue;
		// The end of the stream: the program has ended, every way
		// alike, since the system closed its end of the socket.
		if (got != static_cast<ssize_t>(sizeof record))
			break;
		if (record.kind != kForget) {
			if (count < kMostListed)
				listed[count++] = record;
			continue;
		}
		for (size_t i = 0; i < count;)
			if (listed[i].pid == record.pid)
				listed[i] = listed[--count];
			else
				++i;
	}
	for (size_t i = 0; i < count; ++i) {
		if (listed[i].kind == kGroup)
			kill(-listed[i].pid, SIGKILL);
		kill(listed[i].pid, SIGKILL);
	}
	_exit(0);
}

// With the mutex held. Returns 0 or an errno.
int Start_Guard_Locked()
{
	if (guard_socket >= 0)
		return 0;
	int ends[2];
	// A socket rather than a pipe: a send to a guard that is gone fails
	// with no SIGPIPE, which would end the window.
	if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
		return errno;
	// _Fork: no fork handlers run, which the guard could not afford.
	pid_t pid = _Fork();
	if (pid == 0)
		Run_Guard(ends[1]);
	int err = pid < 0 ? errno : 0;
	Close_Descriptor(ends[1]);
	char ready = 0;
	ssize_t got = -1;
	while (err == 0 && (got = recv(ends[0], &ready, sizeof ready, 0)) < 0 && errno == EINTR) {
	}
	if (err == 0 && got != static_cast<ssize_t>(sizeof ready))
		err = got < 0 ? errno : ECHILD;
	if (err != 0) {
		Close_Descriptor(ends[0]);
		return err;
	}
	guard_socket = ends[0];
	return 0;
}

// With the mutex held. Returns 0 or an errno.
int Send_Locked(Record record)
{
	if (guard_socket < 0)
		return EPIPE;
	ssize_t sent;
	do
		sent = send(guard_socket, &record, sizeof record, MSG_NOSIGNAL);
	while (sent < 0 && errno == EINTR);
	return sent == static_cast<ssize_t>(sizeof record) ? 0 : errno;
}

} // namespace

Guard_Hold::Guard_Hold() : lock_(guard_mutex), error_(Start_Guard_Locked()) {}

int Guard_Hold::Socket() const
{
	return guard_socket;
}

int Guard_Hold::Renew()
{
	Close_Descriptor(guard_socket);
	error_ = Start_Guard_Locked();
	return error_;
}

void Guard_Hold::Forget(pid_t pid)
{
	Send_Locked({pid, kForget});
}

int List_Self(int socket, bool group)
{
	Record record = {getpid(), group ? kGroup : kProcess};
	ssize_t sent;
	do
		sent = send(socket, &record, sizeof record, MSG_NOSIGNAL);
	while (sent < 0 && errno == EINTR);
	return sent == static_cast<ssize_t>(sizeof record) ? 0 : sent < 0 ? errno : EPIPE;
}

void Unguard_Child(pid_t pid)
{
	std::lock_guard<std::mutex> lock(guard_mutex);
	// A guard that is gone has nothing to forget.
	Send_Locked({pid, kForget});
}

} // namespace platform
