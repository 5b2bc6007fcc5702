// An assembler that is a wrapper: it hands the work to a worker of its own
// and waits for it. The worker shrugs off SIGTERM and writes only when the
// test says so, so that a worker outliving its wrapper shows.
#include "fake.h"

#include <signal.h>
#include <sys/wait.h>

int Program_Main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	pid_t worker = fork();
	if (worker < 0)
		return 1;
	if (worker == 0) {
		signal(SIGTERM, SIG_IGN);
		fake::Record_Pid();
		fake::Write_Late_When_Told();
		fake::Write_Slowly("Scaerror.log", "Fake Scasm: late worker\r\n", 0);
		fake::Write_Slowly("test.bgl", fake::Bgl_With("\x01"), 0);
		_exit(0);
	}
	int status = 0;
	waitpid(worker, &status, 0);
	return 0;
}
