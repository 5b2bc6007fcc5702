// An assembler whose log has no end: a link to /dev/zero.
#include "fake.h"

int Program_Main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	if (symlink("/dev/zero", "Scaerror.log") != 0)
		return 1;
	fake::Write_Slowly("test.bgl", fake::Bgl_With("\x01"), 0);
	return 0;
}
