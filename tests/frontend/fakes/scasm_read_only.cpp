// An assembler that leaves its BGL read-only.
#include "fake.h"

int Program_Main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	fake::Write_Slowly("Scaerror.log", "Fake Scasm: done\r\n", 0);
	fake::Write_Slowly("test.bgl", fake::Bgl_With("\x01"), 0);
	fake::Make_Read_Only("test.bgl");
	return 0;
}
