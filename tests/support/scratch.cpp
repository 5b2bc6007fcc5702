/*
 * Gives tests temporary folders, whole-file reads and writes, and a way to run a program and
 * capture its output. The file helpers throw when they fail, except Read_Text, which returns
 * nothing for a file it cannot open. Run_Program reports through Run_Result instead: it forks with
 * two pipes, drains both until they end, and only then waits for the exit status.
 */
#include "scratch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace testing_support {

Scratch_Folder::Scratch_Folder()
{
	std::string pattern =
	    (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
	// mkdtemp overwrites the six X's in place, so path_ is taken from the buffer afterwards.
	if (!mkdtemp(pattern.data()))
		throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
	path_ = pattern;
}

Scratch_Folder::~Scratch_Folder()
{
	// With an error code, a folder that cannot be removed throws no filesystem error, which would
	// end the test program from a destructor.
	std::error_code ec;
	std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> Scratch_Folder::entries() const
{
	std::vector<std::string> names;
	for (const auto &e : std::filesystem::directory_iterator(path_))
		names.push_back(e.path().filename().string());
	// Directory iteration has no promised order; sorting lets tests compare the list directly.
	std::sort(names.begin(), names.end());
	return names;
}

Bytes Random_Bytes(size_t n, uint32_t seed)
{
	std::mt19937 gen(seed);
	Bytes b(n);
	for (auto &c : b)
		c = static_cast<unsigned char>(gen());
	return b;
}

void Write_File(const std::filesystem::path &path, const Bytes &bytes)
{
	std::ofstream f(path, std::ios::binary | std::ios::trunc);
	f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
	// Closing flushes what is still buffered, so the check after it also catches a late write
	// error, besides a failed open.
	f.close();
	if (!f)
		throw std::runtime_error("cannot write " + path.string());
}

void Write_File(const std::filesystem::path &path, const std::string &text)
{
	Write_File(path, Bytes(text.begin(), text.end()));
}

std::optional<std::string> Read_Text(const std::filesystem::path &path)
{
	std::ifstream f(path, std::ios::binary);
	if (!f)
		return std::nullopt;
	return std::string(std::istreambuf_iterator<char>(f), {});
}

Bytes Read_File(const std::filesystem::path &path)
{
	std::optional<std::string> text = Read_Text(path);
	if (!text)
		throw std::runtime_error("cannot read " + path.string());
	return Bytes(text->begin(), text->end());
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
		// There is no timeout: this waits until every holder of the write ends has closed them,
		// children of the program included.
		if (poll(fds, 2, -1) < 0) {
			if (errno == EINTR)
				continue;
			return Because("poll");
		}
		for (int i = 0; i < 2; i++) {
			// A hang-up alone also sets revents; the read then returns 0 and retires that pipe.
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

Run_Result Run_Program(const std::string &program,
		       const std::vector<std::string> &args,
		       const Run_Options &options)
{
	Run_Result r;
	int out[2], err[2];
	// O_CLOEXEC closes these ends at exec, while the copies dup2 makes stay open as the program's
	// output.
	if (pipe2(out, O_CLOEXEC) != 0) {
		r.failure = Because("pipe");
		return r;
	}
	if (pipe2(err, O_CLOEXEC) != 0) {
		r.failure = Because("pipe");
		close(out[0]);
		close(out[1]);
		return r;
	}
	std::vector<char *> argv;
	argv.push_back(const_cast<char *>(program.c_str()));
	for (const auto &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);

	pid_t pid = fork();
	if (pid == 0) {
		dup2(out[1], STDOUT_FILENO);
		dup2(err[1], STDERR_FILENO);
		if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
			_exit(125);
		if (options.file_size_limit >= 0) {
			// An ignored signal stays ignored across exec, so writing past the limit fails with
			// EFBIG instead of killing the program. A limit of 0 counts; a negative one means
			// none.
			signal(SIGXFSZ, SIG_IGN);
			struct rlimit rl = {rlim_t(options.file_size_limit),
					    rlim_t(options.file_size_limit)};
			setrlimit(RLIMIT_FSIZE, &rl);
		}
		execv(program.c_str(), argv.data());
		// _exit skips the exit handlers and stdio buffers copied from the test, which would
		// otherwise run or print twice.
		_exit(126);
	}
	if (pid < 0)
		r.failure = Because("fork");
	// Held open here, the write ends would keep the reads below from ever
	// seeing the end.
	close(out[1]);
	close(err[1]);
	if (pid < 0) {
		close(out[0]);
		close(err[0]);
		return r;
	}
	r.failure = Drain(out[0], err[0], r.output, r.error);
	// Closed before the wait, so that a program still writing after a failed
	// drain gets a broken pipe instead of blocking.
	close(out[0]);
	close(err[0]);

	int ws;
	pid_t waited;
	while ((waited = waitpid(pid, &ws, 0)) < 0 && errno == EINTR)
		;
	if (waited < 0) {
		if (r.failure.empty())
			r.failure = Because("waitpid");
		return r;
	}
	// An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
	r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
	if (!r.failure.empty())
		return r;
	if (r.status == 125)
		r.failure = "cannot enter " + options.folder.string();
	else if (r.status == 126)
		r.failure = "cannot execute " + program;
	return r;
}

} // namespace testing_support
