// A program in the background on Linux: pipes for its output, read as it
// comes, and its end seen without reaping it until the test asks.
#include "scratch.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace testing_support {

Background_Program::Background_Program(const std::string &program,
				       const std::vector<std::string> &args,
				       const std::filesystem::path &folder)
{
	Run_Options options;
	options.folder = folder;
	started_ = Start_Program(program, args, options);
}

Background_Program::~Background_Program()
{
	// Killed only if still running; the longer wait then collects it, and returns at once if that
	// is done or it never started.
	if (!Wait(0))
		End_Now();
	Wait(60);
}

bool Background_Program::Started() const
{
	return started_.failure.empty();
}

void Background_Program::Take_Error()
{
	char block[4096];
	while (!status_ && Started()) {
		pollfd ready = {started_.err, POLLIN, 0};
		// A zero timeout keeps this from blocking: it takes what is there and stops.
		if (poll(&ready, 1, 0) != 1 || !(ready.revents & POLLIN))
			break;
		ssize_t got = read(started_.err, block, sizeof block);
		if (got <= 0)
			break;
		error_.append(block, static_cast<size_t>(got));
	}
}

std::string Background_Program::Error_So_Far()
{
	Take_Error();
	return error_;
}

std::string Background_Program::Output()
{
	// Filled only when Wait collects the ended program, so empty until then.
	return output_;
}

std::optional<int> Background_Program::Wait(int seconds)
{
	if (status_ || !Started())
		return status_;
	auto ended = [this] {
		siginfo_t info = {};
		// WNOWAIT leaves the ended program uncollected, so its pid stays taken until
		// Finish_Program. With WNOHANG the call also succeeds when nothing has ended, hence the
		// check of si_pid.
		return waitid(P_PID, static_cast<id_t>(started_.pid), &info,
			      WEXITED | WNOHANG | WNOWAIT) == 0 &&
		       info.si_pid == started_.pid;
	};
	// 100 rounds of 10 ms to a second; Wait(0) skips the loop and just looks once.
	for (int i = 0; i < seconds * 100 && !ended(); i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	if (!ended())
		return std::nullopt;
	Run_Result result = Finish_Program(started_);
	output_ += result.output;
	// Appended, since Take_Error may already have read the beginning.
	error_ += result.error;
	status_ = result.status;
	return status_;
}

void Background_Program::End_Now()
{
	// Once collected, the pid may belong to another process, so no signal is sent then.
	if (Started() && !status_)
		kill(started_.pid, SIGKILL);
}

pid_t Background_Program::Pid() const
{
	return started_.pid;
}

void Background_Program::Signal(int signal)
{
	if (Started() && !status_)
		kill(started_.pid, signal);
}

} // namespace testing_support
