// Writes what its standard input is connected to.
#include "write_all.h"

#include <climits>

int main()
{
	char target[PATH_MAX];
	ssize_t got = readlink("/proc/self/fd/0", target, sizeof target);
	if (got < 0)
		return 1;
	return Write_All(target, static_cast<size_t>(got)) ? 0 : 1;
}
