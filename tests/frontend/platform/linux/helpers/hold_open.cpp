// Opens the file named by its argument for writing, says so with one byte on
// its standard output, then keeps it open until killed: stands for a writer
// that has not finished.
#include "files.h"

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
	if (argc < 2)
		return 2;
	int fd = open(argv[1], O_WRONLY);
	if (fd < 0)
		return 1;
	if (!files::Write_All(files::Standard_Output(), "r", 1))
		return 1;
	for (;;)
		pause();
}
