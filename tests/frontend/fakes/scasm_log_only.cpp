// An assembler that writes its log but no BGL, as for a source it cannot open.
// The log's text comes from "fake-log" when present.
#include "fake.h"

int Program_Main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	fake::Write_Slowly("Scaerror.log",
			  fake::Read_Or("fake-log", "Fake Scasm: cannot open the source\r\nmore\r\n"), 0);
	return 1;
}
