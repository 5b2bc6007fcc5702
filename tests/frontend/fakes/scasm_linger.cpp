// An assembler that writes and closes both files, after a while, so that
// the window looks for them more than once, then lingers and shrugs off
// SIGTERM, and writes again when the test says so.
#include "fake.h"

#include <signal.h>

int Program_Main(int argc, char **argv)
{
#ifndef _WIN32
	signal(SIGTERM, SIG_IGN);
#endif
	fake::Record_Call(argc, argv);
	fake::Sleep_Ms(200);
	fake::Write_Slowly("Scaerror.log", "Fake Scasm: lingering\r\n", 0);
	fake::Write_Slowly("test.bgl", fake::Bgl_With("\x01"), 0);
	fake::Write_Late_When_Told();
	fake::Wait_Forever();
}
