// Writes what its standard input is connected to.
#include "files.h"

#include <unistd.h>

#include <climits>

int main()
{
	char target[PATH_MAX];
	ssize_t got = readlink("/proc/self/fd/0", target, sizeof target);
	if (got < 0)
		return 1;
	size_t size = static_cast<size_t>(got);
	return files::Write_All(files::Standard_Output(), target, size) ? 0 : 1;
}
