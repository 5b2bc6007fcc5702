// Shared by the sources of this folder only.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <mutex>

namespace platform {

// A process of our own, forked once, that ends the children still listed
// with it the moment this program ends, however it ends: a signal that it
// does not catch or SIGKILL leaves nobody else to end an assembler in a
// process group of its own, which the terminal's signals never reach. Each
// child comes with a pidfd of itself, so that the guard signals exactly
// that process, never a later one that got its number.

// The guard's socket, kept open and unchanged while this lives: a child
// lists itself on it between its start and its exec, and waits for the
// guard's word, so that nothing it runs comes before the guard knows of
// it. Starts the guard first where none runs. Held by one thread at a time:
// a start from any thread waits for one from another to be done.
class Guard_Hold {
public:
	Guard_Hold();
	Guard_Hold(const Guard_Hold &) = delete;
	Guard_Hold &operator=(const Guard_Hold &) = delete;

	// The socket, or -1 with Error() the errno of a guard that could
	// not be started.
	int Socket() const;
	int Error() const { return error_; }
	// The guard was found gone (someone ended it): it is reaped, and a new
	// one guards from now on, what the old one guarded among it. Returns
	// 0 or an errno.
	int Renew();
	// Notes a child the guard has listed, so that a new guard can be
	// told of it should this one go.
	void Note(pid_t pid, bool group);
	// Takes a child that failed to start off the list.
	void Forget(pid_t pid);

private:
	std::unique_lock<std::mutex> lock_;
	int error_;
};

// What goes to the guard: one record a message, never split. A record that
// lists a child comes with a pidfd of it.
enum Guard_Kind : int { kForget, kProcess, kGroup };
struct Guard_Record {
	pid_t pid;
	int kind;
};

// The guard's word on a record that lists a child: 0 or an errno (EAGAIN:
// it holds as many children as it can). It names the child, so that a word
// left unread by a lister that was killed before it read it is never taken
// for another's.
struct Guard_Word {
	pid_t pid;
	int err;
};

// A record that lists a child, laid out whole before it is sent, so that a
// child between its start and its exec only fills it in: its number into
// `record.pid` and a pidfd of itself into `pidfd_slot`, then sends
// `message`. Stays where it was made: the message points into it.
class Guard_Listing {
public:
	explicit Guard_Listing(Guard_Kind kind);
	Guard_Listing(const Guard_Listing &) = delete;
	Guard_Listing &operator=(const Guard_Listing &) = delete;

	Guard_Record record;
	msghdr message = {};
	unsigned char *pidfd_slot = nullptr;

private:
	iovec part_ = {};
	// Room for the one descriptor passed along.
	union {
		cmsghdr align;
		char space[CMSG_SPACE(sizeof(int))];
	} passed_ = {};
};

// Takes a child off the list. Called before the child is reaped: once it is,
// its number may be another process's.
void Unguard_Child(pid_t pid);

} // namespace platform
