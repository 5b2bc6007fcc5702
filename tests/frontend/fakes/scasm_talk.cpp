// An assembler that writes nothing but its talk: numbered lines on its
// standard output and its standard error in turn, as many as "fake-lines"
// says (3 when it is missing), then ends with exit status 3 or, where
// "fake-signal" names one (Linux), by that signal.
#include "fake.h"

#include <csignal>

namespace {

fake::File Standard(bool error)
{
#ifdef _WIN32
	return GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
#else
	return error ? STDERR_FILENO : STDOUT_FILENO;
#endif
}

} // namespace

int Program_Main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	long lines = std::stol(fake::Read_Or("fake-lines", "3"));
	for (long i = 1; i <= lines; ++i)
		fake::Put(Standard(i % 2 == 0), "Fake Scasm: line " + std::to_string(i) + "\n");
	int signal = std::stoi(fake::Read_Or("fake-signal", "0"));
	if (signal != 0)
		std::raise(signal);
	return 3;
}
