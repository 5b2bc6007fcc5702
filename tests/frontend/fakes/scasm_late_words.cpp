// An assembler that fails at once, writing no file, while a worker it
// started keeps its output and says the last words a while after it has
// ended: they come through only to one who waits for every writer to go.
#include "fake.h"

#include <unistd.h>

int Program_Main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	pid_t assembler = getpid();
	pid_t worker = fork();
	if (worker < 0)
		fake::Fail(2);
	if (worker > 0)
		return 3;
	fake::Record_Pid();
	while (getppid() == assembler)
		fake::Sleep_Ms(1);
	fake::Sleep_Ms(300);
	fake::Put_Output("the worker's last words\n");
	return 0;
}
