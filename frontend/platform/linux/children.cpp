#include "descriptors.h"
#include "guard.h"
#include "platform.h"
#include "tail.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

extern char **environ;

namespace platform {

// Reads a pipe into a tail until every writer has closed it, or until it is
// told to stop, which it hears on an event descriptor of its own.
class Tail_Reader {
public:
	// Takes the pipe's read end and the event that stops it. Returns 0
	// or an errno; should the thread not start, both are closed.
	int Start(Descriptor pipe, Descriptor stop)
	{
		pipe_ = std::move(pipe);
		stop_ = std::move(stop);
		pthread_attr_t attr;
		if (int err = pthread_attr_init(&attr))
			return err;
		// A few frames and the block: the default 8 MiB would only
		// cost mapping.
		int err = pthread_attr_setstacksize(&attr, kStack);
		if (err == 0)
			err = pthread_create(&thread_, &attr, &Tail_Reader::Run, this);
		pthread_attr_destroy(&attr);
		started_ = err == 0;
		return err;
	}
	~Tail_Reader()
	{
		if (!started_)
			return;
		uint64_t one = 1;
		if (write(stop_.Get(), &one, sizeof one) < 0) {
			// An event descriptor takes a write until its count is
			// full, which one stop never makes it.
		}
		pthread_join(thread_, nullptr);
	}

	Output_Tail tail{kTailLimit};

private:
	static constexpr size_t kBlock = 16384;
	static constexpr size_t kStack = 64 * 1024 + kBlock;

	static void *Run(void *reader)
	{
		static_cast<Tail_Reader *>(reader)->Read_Until_End();
		return nullptr;
	}

	void Read_Until_End()
	{
		char block[kBlock];
		for (;;) {
			pollfd wait[2] = {{pipe_.Get(), POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
			if (poll(wait, 2, -1) < 0) {
				if (errno == EINTR)
					continue;
				break;
			}
			if (wait[1].revents != 0)
				return;
			ssize_t got = read(pipe_.Get(), block, sizeof block);
			if (got < 0 && (errno == EINTR || errno == EAGAIN))
				continue;
			if (got <= 0)
				break;
			tail.Append(block, static_cast<size_t>(got));
		}
		tail.End();
	}

	Descriptor pipe_;
	Descriptor stop_;
	pthread_t thread_{};
	bool started_ = false;
};

namespace {

// A pipe's two ends, each closed when it goes, and both closed on exec.
struct Pipe {
	Descriptor read;
	Descriptor write;
};

int Make_Pipe(Pipe &pipe)
{
	int ends[2];
	if (pipe2(ends, O_CLOEXEC) != 0)
		return errno;
	pipe.read = Descriptor(ends[0]);
	pipe.write = Descriptor(ends[1]);
	return 0;
}

// Blocks until the child is gone; only called once it has been killed.
void Wait_For_End(pid_t pid)
{
	while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
	}
}

// What a child does between its start and its exec. It runs in the
// program's memory, on a stack of its own, while the thread that started it
// waits (as after vfork): nothing here allocates, takes a lock or writes
// anything of the program's but `err` and `listed`.
struct Exec_Plan {
	const char *path;
	char *const *argv;
	int output_fd; // -1: the program's own standard output
	int error_fd;  // -1: the program's own standard error
	bool own_group;
	pid_t parent;
	int guard;	     // the guard's socket, to list the child on
	volatile int err;    // the errno of a step that failed, or 0
	volatile bool listed; // the guard knows the child
};

[[noreturn]] void Fail_Start(Exec_Plan &plan, int err)
{
	plan.err = err;
	_exit(127);
}

// A descriptor the standard ones would overwrite is moved out of their way.
int Above_Standard(int fd)
{
	return fd >= 0 && fd <= STDERR_FILENO ? fcntl(fd, F_DUPFD, STDERR_FILENO + 1) : fd;
}

int Exec_Child(void *arg)
{
	Exec_Plan &plan = *static_cast<Exec_Plan *>(arg);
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
		Fail_Start(plan, ECHILD);
	// Group 0: the child leads a new group named after itself, made
	// before its exec, so nothing it starts can slip out of reach.
	if (plan.own_group && setpgid(0, 0) != 0)
		Fail_Start(plan, errno);
	if (int err = List_Self(plan.guard, plan.own_group))
		Fail_Start(plan, err);
	plan.listed = true;
	int output_fd = Above_Standard(plan.output_fd);
	int error_fd = Above_Standard(plan.error_fd);
	// A child that reads its input must see its end at once rather than
	// wait on whatever the program was started with.
	int input = open("/dev/null", O_RDONLY);
	if (input < 0 || (input != STDIN_FILENO && dup2(input, STDIN_FILENO) < 0) ||
	    (output_fd >= 0 && dup2(output_fd, STDOUT_FILENO) < 0) ||
	    (error_fd >= 0 && dup2(error_fd, STDERR_FILENO) < 0))
		Fail_Start(plan, errno);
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
	Fail_Start(plan, errno);
}

// Enough for the few calls of Exec_Child, which holds no buffer of its own.
constexpr size_t kStartStack = 64 * 1024;

// Starts the child in the program's memory: no page tables are copied for
// a process that is about to exec, and the thread that starts it waits
// until the exec (CLONE_VFORK). Returns 0 or an errno, with `pid` the
// child's.
int Clone_Child(Exec_Plan &plan, pid_t &pid)
{
	void *stack = mmap(nullptr, kStartStack, PROT_READ | PROT_WRITE,
			   MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
	if (stack == MAP_FAILED)
		return errno;
	sigset_t all, kept;
	sigfillset(&all);
	pthread_sigmask(SIG_SETMASK, &all, &kept);
	pid = clone(Exec_Child, static_cast<char *>(stack) + kStartStack,
		    CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
	int err = pid < 0 ? errno : 0;
	pthread_sigmask(SIG_SETMASK, &kept, nullptr);
	munmap(stack, kStartStack);
	return err;
}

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
	Exec_Plan plan = {path.c_str(), argv, output_fd, error_fd, own_group, getpid(),
			  guard.Socket(), 0, false};
	int err = Clone_Child(plan, pid);
	// A guard someone ended: a new one, and one more try.
	if (err == 0 && !plan.listed && (plan.err == EPIPE || plan.err == ECONNRESET)) {
		Wait_For_End(pid);
		if (int renew_err = guard.Renew())
			return renew_err;
		plan.guard = guard.Socket();
		plan.err = 0;
		err = Clone_Child(plan, pid);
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
// with this unless handed on.
struct Output_Sink {
	// Child_Output::whole: an anonymous file rather than a pipe, since a
	// pipe would stop a chatty child once full, and the window reads only
	// after the child has ended.
	Descriptor file;
	// Child_Output::tail: a pipe whose read end a reader of ours drains as
	// the child writes, and the event that stops the reader.
	Pipe pipe;
	Descriptor stop;

	// Where the child writes its output and its errors: -1 for the
	// program's own.
	int Output_Fd() const { return file.Get() >= 0 ? file.Get() : pipe.write.Get(); }
	int Error_Fd() const { return pipe.write.Get(); }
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
		if (int err = Make_Pipe(sink.pipe))
			return err;
		int stop = eventfd(0, EFD_CLOEXEC);
		if (stop < 0)
			return errno;
		sink.stop = Descriptor(stop);
	}
	return 0;
}

// Starts the reader of the sink's pipe, which owns its read end and its
// stop from then on, and hands `tail` what it fills. Returns 0 or an
// errno.
int Start_Tail_Reader(Output_Sink &sink, std::shared_ptr<Output_Tail> &tail)
{
	try {
		auto reader = std::make_shared<Tail_Reader>();
		if (int err = reader->Start(std::move(sink.pipe.read), std::move(sink.stop)))
			return err;
		tail = std::shared_ptr<Output_Tail>(reader, &reader->tail);
	} catch (const std::bad_alloc &) {
		return ENOMEM;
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

// The state letter and process group from /proc/PID/stat; false if the
// process is gone or the line cannot be read.
bool Read_Process_Stat(const char *pid, char &state, pid_t &group)
{
	std::string path = std::string("/proc/") + pid + "/stat";
	int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	char text[512];
	ssize_t got = read(fd, text, sizeof text - 1);
	Close_Descriptor(fd);
	if (got <= 0)
		return false;
	text[got] = '\0';
	// The name in parentheses may hold anything, ')' too: the fields
	// start after the last one.
	const char *fields = std::strrchr(text, ')');
	int parent = 0, pgrp = 0;
	if (fields == nullptr || std::sscanf(fields + 1, " %c %d %d", &state, &parent, &pgrp) != 3)
		return false;
	group = pgrp;
	return true;
}

bool Is_Number(const char *name)
{
	if (*name == '\0')
		return false;
	for (; *name != '\0'; ++name)
		if (*name < '0' || *name > '9')
			return false;
	return true;
}

int Exit_Status(int wait_status)
{
	if (WIFSIGNALED(wait_status))
		return 128 + WTERMSIG(wait_status);
	return WEXITSTATUS(wait_status);
}

} // namespace

Child::~Child()
{
	Kill_Group(*this);
}

Child::Child(Child &&other) noexcept
	: pid_(std::exchange(other.pid_, -1)), pidfd_(std::exchange(other.pidfd_, -1)),
	  output_fd_(std::exchange(other.output_fd_, -1)), group_(std::exchange(other.group_, -1)),
	  tail_(std::move(other.tail_))
{
}

Child &Child::operator=(Child &&other) noexcept
{
	if (this != &other) {
		Kill_Group(*this);
		pid_ = std::exchange(other.pid_, -1);
		pidfd_ = std::exchange(other.pidfd_, -1);
		output_fd_ = std::exchange(other.output_fd_, -1);
		group_ = std::exchange(other.group_, -1);
		tail_ = std::move(other.tail_);
	}
	return *this;
}

// Closing these loses no data, so a failed close has nothing to report.
void Child::Forget_Process()
{
	pid_ = -1;
	group_ = -1;
	Close_Descriptor(pidfd_);
}

bool Has_Process(const Child &child)
{
	return child.Pid() > 0;
}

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
	sink.pipe.write = Descriptor();
	if (int err = Open_Pidfd(pid, started.pidfd_))
		return err;
	if (output == Child_Output::tail)
		if (int err = Start_Tail_Reader(sink, started.tail_))
			return err;
	started.output_fd_ = sink.file.Release();
	child = std::move(started);
	return 0;
}

bool Reap_Child(Child &child, int &status)
{
	if (child.pid_ <= 0)
		return false;
	// Looked at first without reaping: the guard lets go of the number
	// before it can be another process's.
	if (!Wait_For_Child(child, 0))
		return false;
	Unguard_Child(child.pid_);
	int wait_status = 0;
	pid_t got;
	do
		got = waitpid(child.pid_, &wait_status, WNOHANG);
	while (got < 0 && errno == EINTR);
	if (got == 0)
		return false;
	// ECHILD: a SIGCHLD handler elsewhere took the status; the child is
	// gone all the same, and waiting on would never end.
	status = got < 0 ? -1 : Exit_Status(wait_status);
	child.Forget_Process();
	return true;
}

void Kill_Child(Child &child)
{
	if (child.pid_ > 0) {
		kill(child.pid_, SIGKILL);
		Unguard_Child(child.pid_);
		Wait_For_End(child.pid_);
	}
	child.Forget_Process();
	Close_Descriptor(child.output_fd_);
	child.tail_.reset();
}

void Signal_Group(const Child &child, int signal)
{
	if (child.Group() > 0)
		kill(-child.Group(), signal);
}

bool Ask_Group_To_End(const Child &child)
{
	Signal_Group(child, SIGTERM);
	return true;
}

void Kill_Group(Child &child)
{
	Signal_Group(child, SIGKILL);
	Kill_Child(child);
}

bool Group_Has_Live_Members(pid_t group)
{
	DIR *processes = opendir("/proc");
	if (processes == nullptr)
		return false;
	bool found = false;
	while (const dirent *entry = readdir(processes)) {
		char state = 0;
		pid_t member_of = 0;
		if (Is_Number(entry->d_name) && Read_Process_Stat(entry->d_name, state, member_of) &&
		    member_of == group && state != 'Z' && state != 'X') {
			found = true;
			break;
		}
	}
	closedir(processes);
	return found;
}

void End_Group(Child &child, int grace_ms)
{
	static constexpr int kLookEveryMs = 10;
	Signal_Group(child, SIGTERM);
	for (int waited = 0; child.Group() > 0 && waited < grace_ms; waited += kLookEveryMs) {
		if (!Group_Has_Live_Members(child.Group()))
			break;
		usleep(kLookEveryMs * 1000);
	}
	Kill_Group(child);
}

bool Wait_For_Child(const Child &child, int timeout_ms)
{
	if (child.Pidfd() < 0)
		return true;
	pollfd end = {child.Pidfd(), POLLIN, 0};
	int ready;
	do
		ready = poll(&end, 1, timeout_ms);
	while (ready < 0 && errno == EINTR);
	return ready == 1;
}

std::string Read_Output(Child &child, size_t limit)
{
	std::string output;
	char block[65536];
	off_t offset = 0;
	while (child.output_fd_ >= 0 && output.size() < limit) {
		size_t wanted = std::min(sizeof block, limit - output.size());
		// pread from our own offset: the child moved the shared one.
		ssize_t got = pread(child.output_fd_, block, wanted, offset);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			break;
		output.append(block, static_cast<size_t>(got));
		offset += got;
	}
	Close_Descriptor(child.output_fd_);
	return output;
}

void Restore_Signal_Defaults()
{
	struct sigaction action = {};
	action.sa_handler = SIG_DFL;
	sigemptyset(&action.sa_mask);
	sigaction(SIGCHLD, &action, nullptr);
}

namespace {

// As the program loads, before any of it runs: a program started with
// SIGCHLD ignored is never so for a moment. Starts restore it again, should
// anything have ignored it since.
[[maybe_unused]] const bool signal_defaults_restored = (Restore_Signal_Defaults(), true);

} // namespace

End_Signal End_Signal_Of(const Child &child)
{
	return child.Pidfd();
}

std::string Describe_End(const Child &child)
{
	if (child.Pid() <= 0)
		return "";
	siginfo_t info = {};
	// WNOWAIT: the child stays unreaped, and its group safe to signal.
	if (waitid(P_PID, static_cast<id_t>(child.Pid()), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
	    info.si_pid == 0)
		return "";
	if (info.si_code == CLD_EXITED)
		return "exit status " + std::to_string(info.si_status);
	const char *name = strsignal(info.si_status);
	return "signal " + std::to_string(info.si_status) + (name ? std::string(" (") + name + ")" : "");
}

} // namespace platform
