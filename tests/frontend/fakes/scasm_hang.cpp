// An assembler that never finishes.
#include "fake.h"

int Program_Main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	fake::Wait_Forever();
}
