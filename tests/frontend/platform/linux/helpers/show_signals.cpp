// Writes the signals it was started with ignored and blocked, by number:
// "ignored: 13, blocked: 10", "none" for either that holds none. Shows what
// a child inherits of the program's own handling; a handler the program
// set is the default again after any exec, an ignored or blocked signal
// is not.
#include "files.h"

#include <signal.h>

#include <string>

namespace {

std::string Listed(const std::string &so_far, int signal)
{
	return so_far.empty() ? std::to_string(signal) : so_far + " " + std::to_string(signal);
}

} // namespace

int main()
{
	sigset_t blocked;
	if (sigprocmask(SIG_SETMASK, nullptr, &blocked) != 0)
		return 1;
	std::string ignored_list, blocked_list;
	for (int signal = 1; signal < NSIG; ++signal) {
		struct sigaction action = {};
		// Numbers the C library keeps for itself cannot be looked at.
		if (sigaction(signal, nullptr, &action) != 0)
			continue;
		if (action.sa_handler == SIG_IGN)
			ignored_list = Listed(ignored_list, signal);
		if (sigismember(&blocked, signal) == 1)
			blocked_list = Listed(blocked_list, signal);
	}
	std::string text = "ignored: " + (ignored_list.empty() ? "none" : ignored_list) +
			   ", blocked: " + (blocked_list.empty() ? "none" : blocked_list);
	return files::Write_All(files::Standard_Output(), text.data(), text.size()) ? 0 : 1;
}
