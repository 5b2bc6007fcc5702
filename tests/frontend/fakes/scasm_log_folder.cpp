// An assembler that leaves a folder where its log should be: the log then
// exists but cannot be read.
#include "fake.h"

#include <sys/stat.h>

int main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	mkdir("Scaerror.log", 0755);
	fake::Write_Slowly("test.bgl", fake::Bgl_With("\x01"), 0);
	return 0;
}
