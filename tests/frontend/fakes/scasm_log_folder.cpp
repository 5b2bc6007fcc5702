// An assembler that leaves a folder where its log should be: the log then
// exists but cannot be read.
#include "fake.h"

int Program_Main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	fake::Make_Folder("Scaerror.log");
	fake::Write_Slowly("test.bgl", fake::Bgl_With("\x01"), 0);
	return 0;
}
