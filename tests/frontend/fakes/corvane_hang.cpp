// A converter that never ends, as one stuck on an output nobody reads.
#include "fake.h"

int Program_Main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	fake::Wait_Forever();
}
