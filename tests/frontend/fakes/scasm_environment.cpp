// An assembler that keeps the environment it was given in
// "fake-environment", each entry ended by a zero byte, then writes its log
// and its BGL at once.
#include "fake.h"

#include <unistd.h>

int Program_Main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	std::string environment;
	for (char **entry = environ; *entry != nullptr; ++entry)
		environment += std::string(*entry) + '\0';
	fake::Write_Slowly("fake-environment", environment, 0);
	fake::Write_Slowly("Scaerror.log", "Fake Scasm: 4 bytes, no errors\r\n", 0);
	fake::Write_Slowly(argc > 2 ? argv[2] : "test.bgl", fake::Bgl_With("\x01\x02\x03\x04"), 0);
	return 0;
}
