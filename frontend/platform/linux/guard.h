// Shared by the sources of this folder only.
#pragma once

#include <sys/types.h>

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

// In a child before its exec: lists it with the guard, which would end it,
// and the whole group it leads where `group` says so, then waits for the
// guard's word that it has. Takes no lock and allocates nothing. Returns 0
// or an errno: EPIPE and ECONNRESET say that the guard is gone, EAGAIN that
// it holds as many children as it can.
int List_Self(int socket, bool group);

// Takes a child off the list. Called before the child is reaped: once it is,
// its number may be another process's.
void Unguard_Child(pid_t pid);

} // namespace platform
