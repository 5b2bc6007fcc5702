// An assembler that never finishes by itself, and tidies up when asked to
// end: it writes "tidied" on SIGTERM, then ends.
#include "fake.h"

#include <signal.h>

int Program_Main(int argc, char **argv)
{
	signal(SIGTERM, fake::Tidy_And_End);
	fake::Record_Call(argc, argv);
	for (;;)
		pause();
}
