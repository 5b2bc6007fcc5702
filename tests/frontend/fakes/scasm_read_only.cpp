// An assembler that leaves its BGL read-only. It is made so from the start:
// made so only once written and closed, it would pass for a finished,
// writable BGL in between.
#include "fake.h"

int Program_Main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	fake::Write_Slowly("Scaerror.log", "Fake Scasm: done\r\n", 0);
	fake::Write_Slowly("test.bgl", fake::Bgl_With("\x01"), 0, fake::Access::read_only);
	return 0;
}
