// Starts a program in a group of its own, as the window starts the
// assembler, writes its number to "child-pid", and waits for ever: a test
// ends this with SIGKILL and looks at what is left. With "--end-guard"
// first, it ends its guard before that start, as someone might from
// outside, so that the start has to bring up a new one. With
// "--end-guard-after", it ends the guard after that start, leaves it
// unreaped, writes its number to "old-guard-pid", and starts one more
// program, which brings up a new guard; then it writes "renewed". With
// "--outlive-signals", its guard is started with every signal's default
// handling, and it then blocks every signal itself, as a program that takes
// its signals through a descriptor: a terminal's signal to the whole group
// leaves it running, and falls on the guard. With "--look-first", it tries
// to reap the running child once, as a program that looks whether a child
// has ended, before it writes "child-pid". With "--shared-group", the
// child stays in this program's group.
//   guarded_start [--end-guard | --end-guard-after | --outlive-signals | --look-first |
//                  --shared-group] PROGRAM [ARGUMENT...]
//
// With "--let-go", it does not wait but lets go of the child once it has
// written "child-pid" and its guard's number to "guard-pid": "reap" waits
// for the child's end and reaps it, "kill" kills it; then it exits with 0.
// Before that, "--guard-gone" ends the guard and waits for its end,
// leaving it unreaped, as a guard someone ended would be found; and
// "--die-at-its-word" makes its next word to the guard its last (a
// seccomp filter ends it with SIGSYS at that send), so that a test sees
// what it had done by then. It exits with 3 where no filter can be set.
//   guarded_start --let-go reap|kill [--guard-gone | --die-at-its-word] PROGRAM [ARGUMENT...]
#include "announce.h"
#include "platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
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

// Every signal handled by default and none blocked, whatever the test
// passed on: the guard forked next starts from that.
void Default_Signals()
{
	struct sigaction default_action = {};
	default_action.sa_handler = SIG_DFL;
	sigemptyset(&default_action.sa_mask);
	for (int signal = 1; signal < NSIG; ++signal)
		sigaction(signal, &default_action, nullptr);
	sigset_t none;
	sigemptyset(&none);
	sigprocmask(SIG_SETMASK, &none, nullptr);
}

void Block_Signals()
{
	sigset_t all;
	sigfillset(&all);
	sigprocmask(SIG_SETMASK, &all, nullptr);
}

// The next send ends this process, whichever call makes it (send is
// sendto underneath, a descriptor goes with sendmsg). Only this thread
// makes calls from here on, all of this build's own kind. Returns 0 or an
// errno.
int Die_At_Next_Send()
{
	sock_filter steps[] = {
	    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_sendmsg, 1, 0),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_sendto, 0, 1),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
	};
	sock_fprog program = {static_cast<unsigned short>(sizeof steps / sizeof steps[0]), steps};
	if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
	    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
		return errno;
	return 0;
}

// Waits until the guard, ended, has let go of its end of the socket: once
// it has ended. It stays unreaped.
bool Await_End(pid_t guard)
{
	siginfo_t info = {};
	int got;
	do
		got = waitid(P_PID, static_cast<id_t>(guard), &info, WEXITED | WNOWAIT);
	while (got < 0 && errno == EINTR);
	return got == 0;
}

// Lets go of the child as "--let-go" says; true once it has.
bool Let_Go(const char *how, platform::Child &child)
{
	if (std::strcmp(how, "kill") == 0) {
		platform::Kill_Child(child);
		return true;
	}
	int status = 0;
	return std::strcmp(how, "reap") == 0 && platform::Wait_For_Child(child, -1) &&
	       platform::Reap_Child(child, status);
}

} // namespace

int main(int argc, char **argv)
{
	int first = 1;
	bool end_before = false, end_after = false, outlive = false;
	bool guard_gone = false, die_at_word = false, look_first = false, shared = false;
	const char *let_go = nullptr;
	for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
		if (std::strcmp(argv[first], "--end-guard") == 0)
			end_before = true;
		else if (std::strcmp(argv[first], "--end-guard-after") == 0)
			end_after = true;
		else if (std::strcmp(argv[first], "--outlive-signals") == 0)
			outlive = true;
		else if (std::strcmp(argv[first], "--look-first") == 0)
			look_first = true;
		else if (std::strcmp(argv[first], "--shared-group") == 0)
			shared = true;
		else if (std::strcmp(argv[first], "--guard-gone") == 0)
			guard_gone = true;
		else if (std::strcmp(argv[first], "--die-at-its-word") == 0)
			die_at_word = true;
		else if (std::strcmp(argv[first], "--let-go") == 0 && first + 1 < argc)
			let_go = argv[++first];
		else
			return 2;
	}
	if (argc <= first)
		return 2;
	if (outlive)
		Default_Signals();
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
					      child,
					      shared ? platform::Process_Group::shared
						     : platform::Process_Group::own)) {
		dprintf(told, "guarded_start: %s\n", std::strerror(err));
		return 1;
	}
	if (outlive)
		Block_Signals();
	int status = 0;
	if (look_first && platform::Reap_Child(child, status)) {
		dprintf(told, "guarded_start: a running child was reaped\n");
		return 1;
	}
	if (end_after) {
		pid_t old = Kill_Guard();
		if (old <= 0 || !Announce("old-guard-pid", old) || !Run_Once()) {
			dprintf(told, "guarded_start: the guard was not ended and renewed\n");
			return 1;
		}
	}
	pid_t guard = Find_Guard();
	if (guard <= 0 || !Announce("child-pid", child.Pid())) {
		dprintf(told, "guarded_start: no guard, or the child's number not written\n");
		return 1;
	}
	if (end_after && !Announce("renewed", getpid()))
		return 1;
	if (let_go == nullptr)
		for (;;)
			pause();
	if (!Announce("guard-pid", guard))
		return 1;
	if (guard_gone && (kill(guard, SIGKILL) != 0 || !Await_End(guard))) {
		dprintf(told, "guarded_start: the guard was not ended\n");
		return 1;
	}
	if (die_at_word)
		if (int err = Die_At_Next_Send()) {
			dprintf(told, "guarded_start: no seccomp filter: %s\n", std::strerror(err));
			return 3;
		}
	if (!Let_Go(let_go, child)) {
		dprintf(told, "guarded_start: the child was not let go of\n");
		return 1;
	}
	return 0;
}
