// A program that writes what "fake-output" holds, byte for byte, to its
// standard output and fails with exit status 3 or, where "fake-signal"
// names one (Linux), by that signal, writing no file: as Scasm, one that
// leaves no log and says why; as Corvane, its message.
#include "fake.h"

#include <csignal>

int Program_Main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	fake::Put_Output(fake::Read_Or("fake-output", ""));
	int signal = std::stoi(fake::Read_Or("fake-signal", "0"));
	if (signal != 0)
		std::raise(signal);
	return 3;
}
