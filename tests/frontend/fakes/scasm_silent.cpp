// An assembler that ends without writing anything.
#include "fake.h"

int Program_Main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	return 1;
}
