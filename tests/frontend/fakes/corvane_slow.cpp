// A converter that takes a while before it opens its input, so that Exit
// meets it still running.
#include "fake.h"

int Program_Main(int argc, char **argv)
{
	if (argc != 3)
		return 2;
	fake::Sleep_Ms(400);
	if (!fake::Is_Readable(argv[1])) {
		std::printf("\n%s not found, aborting program.", argv[1]);
		return 1;
	}
	fake::File out = fake::Create_Output(argv[2]);
	fake::Put(out, "converted");
	fake::Close(out);
	return 0;
}
