#include "scratch.h"

#include <fcntl.h>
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
	if (!mkdtemp(pattern.data()))
		throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
	path_ = pattern;
}

Scratch_Folder::~Scratch_Folder()
{
	std::error_code ec;
	std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> Scratch_Folder::entries() const
{
	std::vector<std::string> names;
	for (const auto &e : std::filesystem::directory_iterator(path_))
		names.push_back(e.path().filename().string());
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
	f.close();
	if (!f)
		throw std::runtime_error("cannot write " + path.string());
}

void Write_File(const std::filesystem::path &path, const std::string &text)
{
	Write_File(path, Bytes(text.begin(), text.end()));
}

Bytes Read_File(const std::filesystem::path &path)
{
	std::ifstream f(path, std::ios::binary);
	if (!f)
		throw std::runtime_error("cannot read " + path.string());
	return Bytes(std::istreambuf_iterator<char>(f), {});
}

Run_Result Run_Program(const std::string &program,
		       const std::vector<std::string> &args,
		       const Run_Options &options)
{
	Run_Result r;
	int out[2];
	if (pipe2(out, O_CLOEXEC) != 0) {
		r.failure = std::string("pipe: ") + std::strerror(errno);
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
		if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
			_exit(125);
		if (options.file_size_limit >= 0) {
			signal(SIGXFSZ, SIG_IGN);
			struct rlimit rl = {rlim_t(options.file_size_limit),
					    rlim_t(options.file_size_limit)};
			setrlimit(RLIMIT_FSIZE, &rl);
		}
		execv(program.c_str(), argv.data());
		_exit(126);
	}
	close(out[1]);
	if (pid < 0) {
		close(out[0]);
		r.failure = std::string("fork: ") + std::strerror(errno);
		return r;
	}
	char buf[4096];
	ssize_t n;
	while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
		if (n > 0)
			r.output.append(buf, size_t(n));
	close(out[0]);

	int ws;
	while (waitpid(pid, &ws, 0) < 0 && errno == EINTR)
		;
	r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
	if (r.status == 125)
		r.failure = "cannot enter " + options.folder.string();
	else if (r.status == 126)
		r.failure = "cannot execute " + program;
	return r;
}

} // namespace testing_support
