// A converter that takes a while before it opens its input, so that Exit
// meets it still running.
#include "fake.h"

int main(int argc, char **argv)
{
	if (argc != 3)
		return 2;
	fake::Sleep_Ms(400);
	int in = open(argv[1], O_RDONLY);
	if (in < 0) {
		std::printf("\n%s not found, aborting program.", argv[1]);
		return 1;
	}
	close(in);
	int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
	fake::Put(out, "converted");
	close(out);
	return 0;
}
