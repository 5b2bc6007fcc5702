// wine, standing in for itself, with a Windows assembler's work done
// natively: it records what the window handed it (the assembler's path,
// then the assembler's arguments) and writes the log and the BGL.
#include "fake.h"

int Program_Main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	fake::Write_Slowly("Scaerror.log", "Fake Scasm under wine: 4 bytes, no errors\r\n", 0);
	fake::Write_Slowly(argc > 3 ? argv[3] : "test.bgl", fake::Bgl_With("\x01\x02\x03\x04"), 0);
	return 0;
}
