// Starts a program in a group of its own, as the window starts the
// assembler, writes its number to "child-pid", and waits for ever: a test
// ends this with SIGKILL and looks at what is left. With "--end-guard"
// first, it ends its guard before that start, as someone might from
// outside, so that the start has to bring up a new one. With
// "--end-guard-after", it ends the guard after that start, leaves it
// unreaped, writes its number to "old-guard-pid", and starts one more
// program, which brings up a new guard; then it writes "renewed".
//   guarded_start [--end-guard | --end-guard-after] PROGRAM [ARGUMENT...]
#include "announce.h"
#include "platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The guard is the one process of ours that never execs: found by the name
// it gives itself.
pid_t Find_Guard()
{
	pid_t found = -1;
	DIR *processes = opendir("/proc");
	if (processes == nullptr)
		return -1;
	while (const dirent *entry = readdir(processes)) {
		std::string stat_path = std::string("/proc/") + entry->d_name + "/stat";
		FILE *stat = std::fopen(stat_path.c_str(), "r");
		if (stat == nullptr)
			continue;
		int pid = 0, parent = 0;
		char name[64] = "";
		char state = 0;
		if (std::fscanf(stat, "%d (%63[^)]) %c %d", &pid, name, &state, &parent) == 4 &&
		    parent == getpid() && std::strcmp(name, "pemberlin-guard") == 0)
			found = pid;
		std::fclose(stat);
	}
	closedir(processes);
	return found;
}

// The guard ended from outside, and left for whoever reaps it; its number.
pid_t Kill_Guard()
{
	pid_t guard = Find_Guard();
	return guard > 0 && kill(guard, SIGKILL) == 0 ? guard : -1;
}

// A program that ends at once, started and reaped; whether it was.
bool Run_Once()
{
	platform::Child child;
	int status = 0;
	return platform::Start_Program("/bin/true", {}, platform::Child_Output::inherited, child) ==
		   0 &&
	       platform::Wait_For_Child(child, -1) && platform::Reap_Child(child, status);
}

// A first child brings the guard up; then the guard is ended and reaped.
bool End_Guard()
{
	platform::Child first;
	int status = 0;
	if (platform::Start_Program("/bin/true", {}, platform::Child_Output::inherited, first) != 0 ||
	    !platform::Wait_For_Child(first, -1) || !platform::Reap_Child(first, status))
		return false;
	pid_t guard = Find_Guard();
	return guard > 0 && kill(guard, SIGKILL) == 0 && waitpid(guard, nullptr, 0) == guard;
}

} // namespace

int main(int argc, char **argv)
{
	bool end_before = argc > 1 && std::strcmp(argv[1], "--end-guard") == 0;
	bool end_after = argc > 1 && std::strcmp(argv[1], "--end-guard-after") == 0;
	int first = end_before || end_after ? 2 : 1;
	if (argc <= first)
		return 2;
	if (end_before && !End_Guard()) {
		std::fputs("guarded_start: the first guard was not found or not ended\n", stderr);
		return 1;
	}
	// The child gets none of the test's pipes, which would otherwise stay
	// open for as long as a child the guard missed runs on.
	int told = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
	int null = open("/dev/null", O_WRONLY);
	if (told < 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0)
		return 1;
	platform::Child child;
	std::vector<std::string> args(argv + first + 1, argv + argc);
	if (int err = platform::Start_Program(argv[first], args, platform::Child_Output::inherited,
					      child, platform::Process_Group::own)) {
		dprintf(told, "guarded_start: %s\n", std::strerror(err));
		return 1;
	}
	if (end_after) {
		pid_t old = Kill_Guard();
		if (old <= 0 || !Announce("old-guard-pid", old) || !Run_Once()) {
			dprintf(told, "guarded_start: the guard was not ended and renewed\n");
			return 1;
		}
	}
	if (Find_Guard() <= 0 || !Announce("child-pid", child.Pid())) {
		dprintf(told, "guarded_start: no guard, or the child's number not written\n");
		return 1;
	}
	if (end_after && !Announce("renewed", getpid()))
		return 1;
	for (;;)
		pause();
}
