// Runs one shell command line and prints its wall time and the CPU time
// (user and system) it and everything it started used, in seconds:
//   bench_timed 'COMMAND LINE'
// The command's own output goes to /dev/null, so that the terminal's speed
// counts for nothing. The status is the command's.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace {

double Seconds_Now()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Seconds_Of(const timeval &time)
{
	return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

[[noreturn]] void Run_Silently(const char *command)
{
	int null = open("/dev/null", O_WRONLY);
	if (null < 0 || dup2(null, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0)
		_exit(126);
	execl("/bin/sh", "sh", "-c", command, static_cast<char *>(nullptr));
	_exit(127);
}

} // namespace

int main(int argc, char **argv)
{
	if (argc != 2) {
		std::fputs("usage: bench_timed 'COMMAND LINE'\n", stderr);
		return 2;
	}
	// Whatever the command leaves running when it ends (Pemberlin's guard,
	// which ends a moment later) comes to us rather than to init: its CPU
	// time is the run's too.
	if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
		std::perror("bench_timed: prctl");
		return 1;
	}
	double start = Seconds_Now();
	pid_t child = fork();
	if (child < 0) {
		std::perror("bench_timed: fork");
		return 1;
	}
	if (child == 0)
		Run_Silently(argv[1]);
	int status = 0;
	if (waitpid(child, &status, 0) != child) {
		std::perror("bench_timed: waitpid");
		return 1;
	}
	double wall = Seconds_Now() - start;
	while (wait(nullptr) > 0) {
	}
	rusage used = {};
	if (getrusage(RUSAGE_CHILDREN, &used) != 0) {
		std::perror("bench_timed: getrusage");
		return 1;
	}
	double cpu = Seconds_Of(used.ru_utime) + Seconds_Of(used.ru_stime);
	if (std::printf("%.6f %.6f\n", wall, cpu) < 0 || std::fflush(stdout) != 0)
		return 1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
