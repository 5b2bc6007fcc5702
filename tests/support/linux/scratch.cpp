#include "scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testing_support {

std::string Own_Program_Folder()
{
	return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

Scratch_Folder::Scratch_Folder(std::string_view prefix)
{
	std::string pattern = (std::filesystem::temp_directory_path() /
			       (std::string(prefix) + "XXXXXX")).string();
	if (!mkdtemp(pattern.data()))
		throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
	path_ = pattern;
}

void Set_File_Mode(const std::filesystem::path &path, File_Mode mode)
{
	if (chmod(path.c_str(), mode) != 0)
		throw std::runtime_error("cannot set the mode of " + path.string() + ": " +
					 std::strerror(errno));
}

namespace {

// Relative to open folders, so that trees deeper than the system's path
// limit go as well.
void Remove_Inside(int folder)
{
	int fd = dup(folder);
	DIR *d = fd < 0 ? nullptr : fdopendir(fd);
	if (!d) {
		if (fd >= 0)
			close(fd);
		return;
	}
	std::vector<std::string> names;
	while (struct dirent *e = readdir(d)) {
		std::string name = e->d_name;
		if (name != "." && name != "..")
			names.push_back(name);
	}
	closedir(d);
	for (const auto &name : names) {
		if (unlinkat(folder, name.c_str(), 0) == 0)
			continue;
		int sub = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
		if (sub < 0)
			continue;
		Remove_Inside(sub);
		close(sub);
		unlinkat(folder, name.c_str(), AT_REMOVEDIR);
	}
}

} // namespace

Scratch_Folder::~Scratch_Folder()
{
	int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd >= 0) {
		Remove_Inside(fd);
		close(fd);
	}
	rmdir(path_.c_str());
}

namespace {

std::string Because(const char *what)
{
	return std::string(what) + ": " + std::strerror(errno);
}

// Both pipes are read as they fill: reading one to its end first could leave
// the program blocked on the other, full one, and the test waiting for ever.
// Returns why it stopped early, if it did.
std::string Drain(int out, int err, std::string &output, std::string &error)
{
	struct pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
	std::string *sinks[2] = {&output, &error};
	int open_pipes = 2;
	char buf[4096];
	while (open_pipes > 0) {
		if (poll(fds, 2, -1) < 0) {
			if (errno == EINTR)
				continue;
			return Because("poll");
		}
		for (int i = 0; i < 2; i++) {
			if (fds[i].fd < 0 || fds[i].revents == 0)
				continue;
			ssize_t n = read(fds[i].fd, buf, sizeof buf);
			if (n > 0) {
				sinks[i]->append(buf, size_t(n));
			} else if (n == 0 || errno != EINTR) {
				// poll passes over a negative descriptor.
				fds[i].fd = -1;
				open_pipes--;
			}
		}
	}
	return "";
}

} // namespace

namespace {

// Only what is safe between fork and exec.
void Reset_Signals()
{
	for (int sig : {SIGPIPE, SIGXFSZ, SIGTERM, SIGINT, SIGHUP})
		signal(sig, SIG_DFL);
	sigset_t none;
	sigemptyset(&none);
	sigprocmask(SIG_SETMASK, &none, nullptr);
}

bool Become_User(const Run_Options &options)
{
	if (options.uid == uid_t(-1))
		return true;
	return setgroups(options.groups.size(), options.groups.data()) == 0 &&
	       setgid(options.gid) == 0 &&
	       setuid(options.uid) == 0;
}

bool Hide_Proc(const Run_Options &options)
{
	if (!options.without_proc)
		return true;
	// Private first, so that the unmount stays in this namespace.
	return unshare(CLONE_NEWNS) == 0 &&
	       mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
	       umount2("/proc", MNT_DETACH) == 0;
}

// The loader splits LD_PRELOAD at blanks and colons: a shim built in a
// folder whose name holds one is loaded from a copy in a folder that has
// none, made once and removed with the test.
class Shim_Copy {
public:
	Shim_Copy()
	{
		std::string built = FILE_SYSTEM_SHIM;
		if (built.find_first_of(" \t\n:") == std::string::npos) {
			path_ = built;
			return;
		}
		std::string folder = "/tmp/shim-XXXXXX";
		if (!mkdtemp(folder.data()))
			throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
		folder_ = folder;
		path_ = folder_ + "/file_system_shim.so";
		std::filesystem::copy_file(built, path_);
	}
	~Shim_Copy()
	{
		if (!folder_.empty())
			std::filesystem::remove_all(folder_);
	}
	Shim_Copy(const Shim_Copy &) = delete;
	Shim_Copy &operator=(const Shim_Copy &) = delete;

	const std::string &Path() const { return path_; }

private:
	std::string folder_;
	std::string path_;
};

const std::string &Loadable_Shim()
{
	static const Shim_Copy copy;
	return copy.Path();
}

// The test's environment, with the shim loaded where an option asks for it.
std::vector<std::string> Environment_For(const Run_Options &options)
{
	std::vector<std::string> env;
	std::string preload;
	for (char **e = environ; *e; e++) {
		std::string_view entry = *e;
		if (entry.starts_with("LD_PRELOAD="))
			preload = entry.substr(entry.find('=') + 1);
		else
			env.emplace_back(entry);
	}
	if (options.without_unnamed_files)
		env.emplace_back("FILE_SYSTEM_SHIM_NO_UNNAMED_FILES=1");
	if (options.stop_after_rename)
		env.emplace_back("FILE_SYSTEM_SHIM_STOP_AFTER_RENAME=1");
	if (options.names_taken > 0)
		env.push_back("FILE_SYSTEM_SHIM_NAMES_TAKEN=" + std::to_string(options.names_taken));
	if (options.without_flock)
		env.emplace_back("FILE_SYSTEM_SHIM_NO_FLOCK=1");
	if (!options.gone_before_unlink.empty())
		env.push_back("FILE_SYSTEM_SHIM_GONE_BEFORE_UNLINK=" + options.gone_before_unlink);
	if (options.without_unnamed_files || options.stop_after_rename || options.names_taken > 0 ||
	    options.without_flock || !options.gone_before_unlink.empty())
		preload = Loadable_Shim() + (preload.empty() ? "" : ":" + preload);
	if (!preload.empty())
		env.push_back("LD_PRELOAD=" + preload);
	return env;
}

// `instead` stands for standard output in place of the pipe read here,
// where it is not -1.
[[noreturn]] void Exec_Child(const std::string &program, char **argv, char **envp,
			     const Run_Options &options, int out, int err, int instead)
{
	Reset_Signals();
	if (options.own_group)
		setpgid(0, 0);
	dup2(instead >= 0 ? instead : out, STDOUT_FILENO);
	dup2(err, STDERR_FILENO);
	if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
		_exit(125);
	if (options.file_size_limit >= 0) {
		if (!options.sigxfsz_default)
			signal(SIGXFSZ, SIG_IGN);
		struct rlimit rl = {rlim_t(options.file_size_limit),
				    rlim_t(options.file_size_limit)};
		setrlimit(RLIMIT_FSIZE, &rl);
	}
	if (options.umask != mode_t(-1))
		umask(options.umask);
	if (!Hide_Proc(options))
		_exit(123);
	if (!Become_User(options))
		_exit(124);
	for (int fd : options.closed_descriptors)
		close(fd);
	execve(program.c_str(), argv, envp);
	_exit(126);
}

void Close_Pair(int p[2])
{
	for (int i = 0; i < 2; i++)
		if (p[i] >= 0)
			close(p[i]);
}

} // namespace

Started_Program Start_Program(const std::string &program,
			      const std::vector<std::string> &args,
			      const Run_Options &options)
{
	Started_Program s;
	s.program = program;
	s.folder = options.folder;
	int out[2] = {-1, -1}, err[2] = {-1, -1}, closed[2] = {-1, -1};
	if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 ||
	    (options.stdout_closed && pipe2(closed, O_CLOEXEC) != 0)) {
		s.failure = Because("pipe");
		Close_Pair(out);
		Close_Pair(err);
		return s;
	}
	// Nobody will ever read it.
	if (closed[0] >= 0) {
		close(closed[0]);
		closed[0] = -1;
	}
	// Every write to it fails for want of room.
	int full = options.stdout_full ? open("/dev/full", O_WRONLY | O_CLOEXEC) : -1;
	if (options.stdout_full && full < 0) {
		s.failure = Because("/dev/full");
		Close_Pair(out);
		Close_Pair(err);
		return s;
	}
	std::vector<char *> argv;
	argv.push_back(const_cast<char *>(program.c_str()));
	for (const auto &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	// Made before the fork: after it, only what is safe in a signal handler.
	std::vector<std::string> env = Environment_For(options);
	std::vector<char *> envp;
	for (auto &e : env)
		envp.push_back(e.data());
	envp.push_back(nullptr);

	pid_t pid = fork();
	if (pid == 0)
		Exec_Child(program, argv.data(), envp.data(), options, out[1], err[1],
			   full >= 0 ? full : closed[1]);
	// Made on both sides, as a shell makes a job's group: whichever comes
	// first, the group is there before the test signals it.
	if (pid > 0 && options.own_group)
		setpgid(pid, pid);
	// Held open here, the write ends would keep the reads from ever seeing
	// the end.
	close(out[1]);
	close(err[1]);
	if (closed[1] >= 0)
		close(closed[1]);
	if (full >= 0)
		close(full);
	if (pid < 0) {
		s.failure = Because("fork");
		close(out[0]);
		close(err[0]);
		return s;
	}
	s.pid = pid;
	s.out = out[0];
	s.err = err[0];
	return s;
}

Run_Result Finish_Program(Started_Program &s)
{
	Run_Result r;
	r.failure = s.failure;
	if (s.pid < 0)
		return r;
	r.failure = Drain(s.out, s.err, r.output, r.error);
	// Closed before the wait, so that a program still writing after a failed
	// drain gets a broken pipe instead of blocking.
	close(s.out);
	close(s.err);
	s.out = s.err = -1;

	int ws;
	pid_t waited;
	while ((waited = waitpid(s.pid, &ws, 0)) < 0 && errno == EINTR)
		;
	s.pid = -1;
	if (waited < 0) {
		if (r.failure.empty())
			r.failure = Because("waitpid");
		return r;
	}
	r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
	r.signal = WIFSIGNALED(ws) ? WTERMSIG(ws) : 0;
	if (!r.failure.empty())
		return r;
	if (r.status == 123)
		r.failure = "cannot hide /proc";
	else if (r.status == 124)
		r.failure = "cannot become the user asked for";
	else if (r.status == 125)
		r.failure = "cannot enter " + s.folder.string();
	else if (r.status == 126)
		r.failure = "cannot execute " + s.program;
	return r;
}

bool Ended_Within(const Started_Program &started, int seconds)
{
	auto ended = [&started] {
		siginfo_t info = {};
		return started.pid > 0 &&
		       waitid(P_PID, static_cast<id_t>(started.pid), &info,
			      WEXITED | WNOHANG | WNOWAIT) == 0 &&
		       info.si_pid == started.pid;
	};
	for (int i = 0; i < seconds * 100 && !ended(); i++)
		usleep(10000);
	return ended();
}

void End_Now(Started_Program &started)
{
	if (started.pid > 0)
		kill(started.pid, SIGKILL);
}

Run_Result Run_Program(const std::string &program,
		       const std::vector<std::string> &args,
		       const Run_Options &options)
{
	Started_Program s = Start_Program(program, args, options);
	return Finish_Program(s);
}

std::string Make_Link_Nowhere(const std::filesystem::path &link, const char *target)
{
	std::filesystem::create_symlink(target, link);
	return "";
}

} // namespace testing_support
