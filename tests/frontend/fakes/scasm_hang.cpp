// An assembler that never finishes.
#include "fake.h"

int main(int argc, char **argv)
{
	fake::Record_Call(argc, argv);
	for (;;)
		pause();
}
