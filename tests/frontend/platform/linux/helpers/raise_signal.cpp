// Ends itself by the signal whose number it is given, with its default
// action: "core" second lets it dump a core where the system writes one
// (the soft limit raised to the hard one), anything else forbids that
// (limit 0). Stands for a converter that crashed or aborted.
//   raise_signal NUMBER core|no-core
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
	if (argc != 3)
		return 2;
	int number = std::atoi(argv[1]);
	struct rlimit core = {};
	if (getrlimit(RLIMIT_CORE, &core) != 0)
		return 1;
	core.rlim_cur = std::strcmp(argv[2], "core") == 0 ? core.rlim_max : 0;
	if (setrlimit(RLIMIT_CORE, &core) != 0)
		return 1;
	signal(number, SIG_DFL);
	sigset_t only;
	sigemptyset(&only);
	sigaddset(&only, number);
	sigprocmask(SIG_UNBLOCK, &only, nullptr);
	raise(number);
	// A signal whose default is to go on.
	return 3;
}
