// An assembler that never finishes by itself, and tidies up when asked to
// end: it writes "tidied" on SIGTERM, then ends.
#include "fake.h"

#include <signal.h>

namespace {

void Tidy(int)
{
	int fd = open("tidied", O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (fd >= 0)
		close(fd);
	_exit(0);
}

} // namespace

int Program_Main(int argc, char **argv)
{
	signal(SIGTERM, Tidy);
	fake::Record_Call(argc, argv);
	for (;;)
		pause();
}
