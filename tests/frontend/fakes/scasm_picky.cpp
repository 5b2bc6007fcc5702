// An assembler that never finishes a source named "hang.asm" and takes its
// time over any other, as the late one does: one folder's runs can then
// differ in how long they hold it.
#include "fake.h"

#include <cstring>

int Program_Main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	if (argc > 1 && std::strcmp(argv[1], "hang.asm") == 0)
		fake::Wait_Forever();
	fake::Write_Slowly("Scaerror.log", "Fake Scasm: 4 bytes, no errors\r\n", 300);
	fake::Write_Slowly(argc > 2 ? argv[2] : "test.bgl", fake::Bgl_With("\x01\x02\x03\x04"), 300);
	return 0;
}
