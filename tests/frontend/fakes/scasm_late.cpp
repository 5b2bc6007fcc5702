// An assembler that takes its time over both files: the window must wait
// until each is closed. The log's text comes from "fake-log" when present.
#include "fake.h"

int Program_Main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	fake::Write_Slowly("Scaerror.log", fake::Read_Or("fake-log", "Fake Scasm: 4 bytes, no errors\r\n"), 300);
	fake::Write_Slowly(argc > 2 ? argv[2] : "test.bgl", fake::Bgl_With("\x01\x02\x03\x04"), 300);
	return 0;
}
