// Stands for an assembler that starts a worker of its own: it forks one and
// then waits for ever. The worker writes its number to "worker-pid" once it
// is set up, then waits too. argv[1] says how the leader takes SIGTERM,
// argv[2] how the worker does: "default", "ignore", or (worker only)
// "tidy": write "tidied", then end; "tidy-slowly": the same after 100 ms,
// a third of the window's grace.
#include "announce.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <cstring>

namespace {

volatile sig_atomic_t slowly = 0;

void Tidy(int)
{
	if (slowly) {
		timespec pause_for = {0, 100 * 1000 * 1000};
		nanosleep(&pause_for, nullptr);
	}
	int fd = open("tidied", O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (fd >= 0)
		close(fd);
	_exit(0);
}

void Take_Term(const char *how)
{
	if (std::strcmp(how, "ignore") == 0)
		signal(SIGTERM, SIG_IGN);
	else if (std::strcmp(how, "tidy") == 0)
		signal(SIGTERM, Tidy);
	else if (std::strcmp(how, "tidy-slowly") == 0) {
		slowly = 1;
		signal(SIGTERM, Tidy);
	}
}

} // namespace

int main(int argc, char **argv)
{
	if (argc != 3)
		return 2;
	Take_Term(argv[1]);
	pid_t worker = fork();
	if (worker < 0)
		return 1;
	if (worker == 0) {
		signal(SIGTERM, SIG_DFL);
		Take_Term(argv[2]);
		if (!Announce("worker-pid", getpid()))
			_exit(1);
	}
	for (;;)
		pause();
}
