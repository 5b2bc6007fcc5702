#include "platform.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace platform {

namespace {

// Readable while an interrupt waits to be taken; -1 until they are held.
int interrupts_fd = -1;

// Whatever a terminal, a shell, kill(1) or a timer sends to end a program.
// SIGPIPE stays ignored: a write to a closed pipe fails instead. Faults
// (SIGSEGV and the like) and SIGKILL are left to the guard of the
// children (guard.h).
const int kInterrupts[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
			   SIGIO,   SIGPROF, SIGVTALRM, SIGXCPU, SIGPWR,  SIGSTKFLT};

sigset_t Interrupt_Set()
{
	sigset_t set;
	sigemptyset(&set);
	for (int signal : kInterrupts)
		sigaddset(&set, signal);
	return set;
}

// The interrupt waiting on the descriptor, or 0 if none is.
int Take_Interrupt()
{
	signalfd_siginfo info;
	ssize_t got;
	do
		got = read(interrupts_fd, &info, sizeof info);
	while (got < 0 && errno == EINTR);
	return got == sizeof info ? static_cast<int>(info.ssi_signo) : 0;
}

} // namespace

int Hold_Interrupts()
{
	if (interrupts_fd >= 0)
		return 0;
	Restore_Signal_Defaults();
	struct sigaction ignore = {};
	ignore.sa_handler = SIG_IGN;
	sigemptyset(&ignore.sa_mask);
	sigaction(SIGPIPE, &ignore, nullptr);
	// Blocked, they wait for the descriptor in every thread started from
	// now on; the children get a mask of their own.
	sigset_t set = Interrupt_Set();
	if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0)
		return errno;
	interrupts_fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
	return interrupts_fd < 0 ? errno : 0;
}

Event Wait_For_Event(const std::vector<End_Signal> &ends, int timeout_ms)
{
	std::vector<pollfd> waits;
	for (End_Signal end : ends)
		waits.push_back({end, POLLIN, 0});
	// poll passes over a negative descriptor, as it does an interrupt
	// descriptor never made.
	waits.push_back({interrupts_fd, POLLIN, 0});
	for (;;) {
		int ready = poll(waits.data(), waits.size(), timeout_ms);
		if (ready < 0 && errno == EINTR)
			continue;
		Event event;
		if (ready <= 0)
			return event;
		if (waits.back().revents != 0) {
			if (int interrupt = Take_Interrupt()) {
				event.kind = Event::Kind::interrupt;
				event.interrupt = interrupt;
				return event;
			}
		}
		for (size_t i = 0; i + 1 < waits.size(); ++i)
			if (waits[i].revents != 0) {
				event.kind = Event::Kind::child_ended;
				event.child = i;
				return event;
			}
		// Another reader took the interrupt first: look again.
		waits.back().revents = 0;
	}
}

void End_By_Interrupt(int interrupt)
{
	// Raised while still blocked, it is delivered, with its default
	// action, the moment it is let through.
	std::signal(interrupt, SIG_DFL);
	std::raise(interrupt);
	sigset_t set;
	sigemptyset(&set);
	sigaddset(&set, interrupt);
	sigprocmask(SIG_UNBLOCK, &set, nullptr);
	// A signal whose default is not to end the program: as a shell would
	// report it.
	_exit(128 + interrupt);
}

} // namespace platform
