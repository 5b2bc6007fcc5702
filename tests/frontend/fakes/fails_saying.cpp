// A program that writes what "fake-output" holds, byte for byte, to its
// standard output and fails with exit status 3, writing no file: as Scasm,
// one that leaves no log and says why; as Corvane, its message.
#include "fake.h"

int Program_Main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	fake::Put_Output(fake::Read_Or("fake-output", ""));
	return 3;
}
