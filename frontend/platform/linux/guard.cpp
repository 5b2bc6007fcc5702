#include "guard.h"

#include "descriptors.h"

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace platform {

namespace {

// Far more than one program ever has running at once: the assembler, one
// or two asked to end, the converter. One more is refused (EAGAIN), and
// that start fails: nothing runs unguarded.
constexpr size_t kMostListed = 256;

// Our end of the guard's socket, and the guard; -1 until the guard runs.
int guard_socket = -1;
pid_t guard_pid = -1;
std::mutex guard_mutex;
// What the guard has listed, as the program knows it: a new guard is told
// of each should this one be ended.
std::vector<Guard_Record> noted;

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

// Sends a record that takes no pidfd along. Returns 0 or an errno.
int Send_Record(int socket, Guard_Record record)
{
	ssize_t sent;
	do
		sent = send(socket, &record, sizeof record, MSG_NOSIGNAL);
	while (sent < 0 && errno == EINTR);
	if (sent == static_cast<ssize_t>(sizeof record))
		return 0;
	return sent < 0 ? errno : EPIPE;
}

// The guard's word on `pid`, passing over any other. Returns it, or EPIPE
// where the guard is gone.
int Await_Word(int socket, pid_t pid)
{
	for (;;) {
		Guard_Word word;
		ssize_t got = recv(socket, &word, sizeof word, 0);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			return got == 0 ? EPIPE : errno;
		if (got == static_cast<ssize_t>(sizeof word) && word.pid == pid)
			return word.err;
	}
}

// Lists `pid`, an unreaped child of ours, through a pidfd of it, as the
// child itself does at its start. Returns 0 or an errno.
int List(int socket, pid_t pid, Guard_Kind kind)
{
	long pidfd = syscall(SYS_pidfd_open, pid, 0);
	if (pidfd < 0)
		return errno;
	int fd = static_cast<int>(pidfd);
	Guard_Listing listing(kind);
	listing.record.pid = pid;
	memcpy(listing.pidfd_slot, &fd, sizeof fd);
	ssize_t sent;
	do
		sent = sendmsg(socket, &listing.message, MSG_NOSIGNAL);
	while (sent < 0 && errno == EINTR);
	int err = sent == static_cast<ssize_t>(sizeof listing.record) ? 0 : sent < 0 ? errno : EPIPE;
	close(fd);
	return err != 0 ? err : Await_Word(socket, pid);
}

// Room for the one descriptor a record may bring.
union Received_Descriptor {
	cmsghdr align;
	char space[CMSG_SPACE(sizeof(int))];
};

// In the guard: one record, and the descriptor that came with it or -1.
// Returns what recvmsg returned.
ssize_t Receive_Record(int socket, Guard_Record &record, int &pidfd)
{
	iovec part = {&record, sizeof record};
	msghdr message = {};
	message.msg_iov = &part;
	message.msg_iovlen = 1;
	Received_Descriptor passed;
	message.msg_control = passed.space;
	message.msg_controllen = sizeof passed.space;
	pidfd = -1;
	ssize_t got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
	for (cmsghdr *header = got >= 0 ? CMSG_FIRSTHDR(&message) : nullptr; header != nullptr;
	     header = CMSG_NXTHDR(&message, header))
		if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
		    header->cmsg_len == CMSG_LEN(sizeof pidfd))
			memcpy(&pidfd, CMSG_DATA(header), sizeof pidfd);
	return got;
}

// A child the guard holds: its number, and a pidfd that names that process
// alone, whatever later takes its number.
struct Listed {
	pid_t pid;
	int kind;
	int pidfd;
};

// Linux 6.9's pidfd_send_signal flag for the group the pidfd's process
// leads; older headers lack it.
#ifndef PIDFD_SIGNAL_PROCESS_GROUP
#define PIDFD_SIGNAL_PROCESS_GROUP (1u << 2)
#endif

// Ends what was listed: each process through its pidfd, and the group it
// leads through the same pidfd where the system can, which names that
// group alone however long ago its leader ended. An older system (EINVAL)
// is given the group's number, which names that group for as long as any
// member of it lives: by then every process number would have to have been
// handed out again for it to name another.
void End_Listed(const Listed *listed, size_t count)
{
	for (size_t i = 0; i < count; ++i) {
		if (listed[i].kind == kGroup &&
		    syscall(SYS_pidfd_send_signal, listed[i].pidfd, SIGKILL, nullptr,
			    PIDFD_SIGNAL_PROCESS_GROUP) != 0 &&
		    errno == EINVAL)
			kill(-listed[i].pid, SIGKILL);
		syscall(SYS_pidfd_send_signal, listed[i].pidfd, SIGKILL, nullptr, 0u);
	}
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

	Listed listed[kMostListed];
	size_t count = 0;
	for (;;) {
		Guard_Record record;
		int pidfd;
		ssize_t got = Receive_Record(socket, record, pidfd);
		if (got < 0 && errno == EINTR)
			continue;
		// The end of the stream: the program has ended, every way
		// alike, since the system closed its end of the socket.
		if (got != static_cast<ssize_t>(sizeof record)) {
			if (pidfd >= 0)
				close(pidfd);
			break;
		}
		if (record.kind == kForget) {
			if (pidfd >= 0)
				close(pidfd);
			for (size_t i = 0; i < count;)
				if (listed[i].pid == record.pid) {
					close(listed[i].pidfd);
					listed[i] = listed[--count];
				} else {
					++i;
				}
			continue;
		}
		Guard_Word word = {record.pid, 0};
		if (pidfd < 0)
			word.err = EBADF;
		else if (count == kMostListed)
			word.err = EAGAIN;
		if (word.err == 0)
			listed[count++] = {record.pid, record.kind, pidfd};
		else if (pidfd >= 0)
			close(pidfd);
		send(socket, &word, sizeof word, MSG_NOSIGNAL);
	}
	End_Listed(listed, count);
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
		if (pid > 0)
			waitpid(pid, nullptr, 0);
		return err;
	}
	guard_socket = ends[0];
	guard_pid = pid;
	return 0;
}

// With the mutex held. Returns 0 or an errno.
int Send_Locked(Guard_Record record)
{
	if (guard_socket < 0)
		return EPIPE;
	return Send_Record(guard_socket, record);
}

// With the mutex held.
void Forget_Locked(pid_t pid)
{
	noted.erase(std::remove_if(noted.begin(), noted.end(),
				   [pid](const Guard_Record &record) { return record.pid == pid; }),
		    noted.end());
	// A guard that is gone has nothing to forget.
	Send_Locked({pid, kForget});
}

} // namespace

Guard_Listing::Guard_Listing(Guard_Kind kind) : record{-1, kind}
{
	part_ = {&record, sizeof record};
	message.msg_iov = &part_;
	message.msg_iovlen = 1;
	message.msg_control = passed_.space;
	message.msg_controllen = sizeof passed_.space;
	cmsghdr *header = CMSG_FIRSTHDR(&message);
	header->cmsg_level = SOL_SOCKET;
	header->cmsg_type = SCM_RIGHTS;
	header->cmsg_len = CMSG_LEN(sizeof(int));
	pidfd_slot = CMSG_DATA(header);
}

Guard_Hold::Guard_Hold() : lock_(guard_mutex), error_(Start_Guard_Locked()) {}

int Guard_Hold::Socket() const
{
	return guard_socket;
}

int Guard_Hold::Renew()
{
	Close_Descriptor(guard_socket);
	// Ours to reap: a guard someone ended would stay a zombie for as long
	// as the program runs.
	if (guard_pid > 0) {
		kill(guard_pid, SIGKILL);
		while (waitpid(guard_pid, nullptr, 0) < 0 && errno == EINTR) {
		}
		guard_pid = -1;
	}
	error_ = Start_Guard_Locked();
	// What the old guard held is guarded again; each is an unreaped child
	// of ours, so its number is still its own.
	for (const Guard_Record &record : noted)
		if (error_ == 0)
			error_ = List(guard_socket, record.pid, static_cast<Guard_Kind>(record.kind));
	return error_;
}

void Guard_Hold::Note(pid_t pid, bool group)
{
	try {
		noted.push_back({pid, group ? kGroup : kProcess});
	} catch (const std::bad_alloc &) {
		// Guarded all the same; only a new guard would not hear of it.
	}
}

void Guard_Hold::Forget(pid_t pid)
{
	Forget_Locked(pid);
}

void Unguard_Child(pid_t pid)
{
	std::lock_guard<std::mutex> lock(guard_mutex);
	Forget_Locked(pid);
}

} // namespace platform
