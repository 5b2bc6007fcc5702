// Starting a child: what it needs made before its start (its output, its
// arguments, the plan of its steps), and the start itself, guarded: the
// child lists itself with the guard before its exec.
#include "children.h"
#include "descriptors.h"
#include "guard.h"
#include "platform.h"
#include "tail_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern char **environ;

namespace platform {

namespace {

// What a child needs from its start to its exec, all of it made before the
// start.
struct Exec_Plan {
	const char *path;
	char *const *argv;
	int output_fd; // -1: the program's own standard output
	int error_fd;  // -1: the program's own standard error
	bool own_group;
	pid_t parent;
	int guard;		// the guard's socket, to list the child on
	Guard_Listing *listing; // what the child fills in and sends there
	volatile int err;	// the errno of a step that failed, or 0
	volatile bool listed;	// the guard knows the child
};

// until-exec: begin
//
// Everything that runs from a child's start to its exec. The child runs in
// the program's memory, on the stack of the thread that started it, which
// waits meanwhile (vfork), while the program's other threads run on and may
// hold any lock of theirs at that moment. So the rule here is: only calls
// that are async-signal-safe, no allocation, no lock, nothing of the C++
// library or of ours but these two functions, and no write to the
// program's memory but the plan's `listing`, `err` and `listed`.
// tests/frontend/platform/linux/until_exec_test.cpp holds every call between these
// markers to its list of such calls, and fails naming any other.

// The child's steps, in the order they run. Returns only if one failed,
// with its errno. Never inlined: in a frame of its own, below the starting
// thread's, its locals cannot share a slot with one that thread still
// needs once the child has gone.
[[gnu::noinline]] int Run_Until_Exec(Exec_Plan &plan)
{
	// Started with every signal blocked: no handler of the program runs
	// here, in its memory. The child gets default handling, whatever the
	// program (or Qt) set up for itself.
	struct sigaction default_action = {};
	default_action.sa_handler = SIG_DFL;
	sigemptyset(&default_action.sa_mask);
	for (int signal = 1; signal < NSIG; ++signal)
		sigaction(signal, &default_action, nullptr);
	// Not started at all if the program has ended already. Should it end
	// from here on, the guard still hears of the child: the child holds
	// the program's end of the guard's socket until its exec, so the
	// guard cannot see that end close before the child is listed. (No
	// parent-death signal: it would come when the thread that started the
	// child ends, not the program.)
	if (getppid() != plan.parent)
		return ECHILD;
	// Group 0: the child leads a new group named after itself, made
	// before its exec, so nothing it starts can slip out of reach.
	if (plan.own_group && setpgid(0, 0) != 0)
		return errno;

	// Lists itself with the guard, with a pidfd that names this process
	// alone, and waits for the guard's word that it has; the pidfd goes
	// with the other descriptors below.
	pid_t self = getpid();
	long pidfd = syscall(SYS_pidfd_open, self, 0);
	if (pidfd < 0)
		return errno;
	int passed = static_cast<int>(pidfd);
	plan.listing->record.pid = self;
	memcpy(plan.listing->pidfd_slot, &passed, sizeof passed);
	ssize_t sent;
	do
		sent = sendmsg(plan.guard, &plan.listing->message, MSG_NOSIGNAL);
	while (sent < 0 && errno == EINTR);
	if (sent != static_cast<ssize_t>(sizeof plan.listing->record))
		return sent < 0 ? errno : EPIPE;
	// A word on another child is one that a child killed before it read
	// its own left behind.
	Guard_Word word = {};
	for (;;) {
		ssize_t got = recv(plan.guard, &word, sizeof word, 0);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			return got == 0 ? EPIPE : errno;
		if (got == static_cast<ssize_t>(sizeof word) && word.pid == self)
			break;
	}
	if (word.err != 0)
		return word.err;
	plan.listed = true;

	// A descriptor the standard ones would overwrite is moved out of
	// their way first.
	int output_fd = plan.output_fd;
	if (output_fd >= 0 && output_fd <= STDERR_FILENO &&
	    (output_fd = fcntl(output_fd, F_DUPFD, STDERR_FILENO + 1)) < 0)
		return errno;
	int error_fd = plan.error_fd;
	if (error_fd >= 0 && error_fd <= STDERR_FILENO &&
	    (error_fd = fcntl(error_fd, F_DUPFD, STDERR_FILENO + 1)) < 0)
		return errno;
	// A child that reads its input must see its end at once rather than
	// wait on whatever the program was started with.
	int input = open("/dev/null", O_RDONLY);
	if (input < 0 || (input != STDIN_FILENO && dup2(input, STDIN_FILENO) < 0) ||
	    (output_fd >= 0 && dup2(output_fd, STDOUT_FILENO) < 0) ||
	    (error_fd >= 0 && dup2(error_fd, STDERR_FILENO) < 0))
		return errno;
	// A descriptor the program left inheritable, say to the file the
	// child writes, would keep that file looking busy after the child is
	// done.
	syscall(SYS_close_range, static_cast<unsigned>(STDERR_FILENO + 1), ~0u, 0u);
	sigset_t none;
	sigemptyset(&none);
	sigprocmask(SIG_SETMASK, &none, nullptr);
	// execve, not execvp: the path was chosen by Find_Program, and a file
	// without "#!" is refused rather than run by a shell.
	execve(plan.path, plan.argv, environ);
	return errno;
}

// Starts the child, which runs Run_Until_Exec in the program's memory
// while this thread waits for its exec or its end: no copy is made of the
// program's page tables for a process about to exec, and what failed comes
// back in the plan. Returns 0 or an errno, with `pid` the child's.
int Start_Child(Exec_Plan &plan, pid_t &pid)
{
	// The child starts with this thread's mask, so that no handler of
	// the program runs in it before it has put back the defaults.
	sigset_t all, kept;
	sigfillset(&all);
	pthread_sigmask(SIG_SETMASK, &all, &kept);
	pid_t started = vfork();
	if (started == 0) {
		plan.err = Run_Until_Exec(plan);
		_exit(127);
	}
	int err = started < 0 ? errno : 0;
	pthread_sigmask(SIG_SETMASK, &kept, nullptr);
	pid = started;
	return err;
}

// until-exec: end

// Starts the child, which lists itself with the guard before its exec:
// nothing it does can come before the guard knows of it. Returns 0 or an
// errno, with `pid` the child's.
int Spawn_Guarded(const std::string &path, char *const *argv, int output_fd, int error_fd,
		  Process_Group group, pid_t &pid)
{
	Guard_Hold guard;
	if (guard.Error() != 0)
		return guard.Error();
	bool own_group = group == Process_Group::own;
	Guard_Listing listing(own_group ? kGroup : kProcess);
	Exec_Plan plan = {path.c_str(), argv,	       output_fd, error_fd, own_group,
			  getpid(),	guard.Socket(), &listing,  0,	     false};
	int err = Start_Child(plan, pid);
	// A guard someone ended: a new one, and one more try.
	if (err == 0 && !plan.listed && (plan.err == EPIPE || plan.err == ECONNRESET)) {
		Wait_For_End(pid);
		if (int renew_err = guard.Renew())
			return renew_err;
		plan.guard = guard.Socket();
		plan.err = 0;
		err = Start_Child(plan, pid);
	}
	if (err == 0)
		err = plan.err;
	if (err == 0)
		guard.Note(pid, own_group);
	if (err != 0 && pid > 0) {
		if (plan.listed)
			guard.Forget(pid);
		Wait_For_End(pid);
		pid = -1;
	}
	return err;
}

std::vector<char *> Make_Argument_List(const std::string &path,
				       const std::vector<std::string> &args)
{
	std::vector<char *> list;
	list.push_back(const_cast<char *>(path.c_str()));
	for (const std::string &arg : args)
		list.push_back(const_cast<char *>(arg.c_str()));
	list.push_back(nullptr);
	return list;
}

// Where a child's standard output goes, made before the child and closed
// with this unless handed on; each descriptor closed on exec.
struct Output_Sink {
	// Child_Output::whole: an anonymous file rather than a pipe, since a
	// pipe would stop a chatty child once full, and the window reads only
	// after the child has ended.
	Descriptor file;
	// Child_Output::tail: a pipe whose read end a reader of ours drains as
	// the child writes.
	Descriptor pipe_read;
	Descriptor pipe_write;

	// Where the child writes its output and its errors: -1 for the
	// program's own.
	int Output_Fd() const { return file.Get() >= 0 ? file.Get() : pipe_write.Get(); }
	int Error_Fd() const { return pipe_write.Get(); }
};

// Returns 0 or an errno.
int Make_Output_Sink(Child_Output output, Output_Sink &sink)
{
	if (output == Child_Output::whole) {
		int fd = memfd_create("child-output", MFD_CLOEXEC);
		if (fd < 0)
			return errno;
		sink.file = Descriptor(fd);
	} else if (output == Child_Output::tail) {
		int ends[2];
		if (pipe2(ends, O_CLOEXEC) != 0)
			return errno;
		sink.pipe_read = Descriptor(ends[0]);
		sink.pipe_write = Descriptor(ends[1]);
	}
	return 0;
}

int Open_Pidfd(pid_t pid, int &pidfd)
{
	long fd = syscall(SYS_pidfd_open, pid, 0);
	if (fd < 0)
		return errno;
	pidfd = static_cast<int>(fd);
	return 0;
}

} // namespace

int Start_Program(const std::string &path, const std::vector<std::string> &args,
		  Child_Output output, Child &child, Process_Group group)
{
	// A parent may have left SIGCHLD ignored, and then the kernel would
	// reap the child itself and its exit status would be lost.
	Restore_Signal_Defaults();
	Output_Sink sink;
	if (int err = Make_Output_Sink(output, sink))
		return err;
	std::vector<char *> argv = Make_Argument_List(path, args);
	pid_t pid = -1;
	if (int err = Spawn_Guarded(path, argv.data(), sink.Output_Fd(), sink.Error_Fd(), group, pid))
		return err;
	// From here a failure returns with `started` ending the child as it
	// goes: without a pidfd or a reader, nobody would notice its end.
	Child started;
	started.pid_ = pid;
	started.group_ = group == Process_Group::own ? pid : -1;
	// Only the child writes into the pipe: its end comes with the child's
	// (and its own children's).
	sink.pipe_write = Descriptor();
	if (int err = Open_Pidfd(pid, started.pidfd_))
		return err;
	if (output == Child_Output::tail)
		if (int err = Start_Tail_Reader(std::move(sink.pipe_read), started.tail_))
			return err;
	started.output_fd_ = sink.file.Release();
	child = std::move(started);
	return 0;
}

} // namespace platform
