// A converter that fails after printing megabytes: lines far wider than a
// screen, and far too many of them.
#include "fake.h"

int Program_Main(int argc, char **)
{
	if (argc != 3)
		return 2;
	std::string line = "\n" + std::string(1000, 'x');
	for (int i = 0; i < 5000; i++)
		fake::Put_Output(line);
	return 1;
}
