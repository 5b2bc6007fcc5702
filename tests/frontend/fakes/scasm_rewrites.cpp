// An assembler that writes and releases both files, with the source's text
// as its code, then lingers; asked to end, it writes both once more, as an
// assembler that saves its work on the way out would, and ends. Its first
// files come a while after its start, its last ones soon after SIGTERM: a
// run that took the folder the moment this one's converter ended would
// find them in place of its own.
#include "fake.h"

#include <signal.h>

namespace {

std::string code;

void Write_Files()
{
	fake::Write_Slowly("Scaerror.log", "Fake Scasm: " + code + "\r\n", 0);
	fake::Write_Slowly("test.bgl", fake::Bgl_With(code), 0);
}

void Write_Again_And_End(int)
{
	fake::Sleep_Ms(20);
	Write_Files();
	_exit(0);
}

} // namespace

int Program_Main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	code = argc > 1 ? fake::Read_Or(argv[1], "") : "";
	signal(SIGTERM, Write_Again_And_End);
	fake::Sleep_Ms(100);
	Write_Files();
	fake::Wait_Forever();
}
