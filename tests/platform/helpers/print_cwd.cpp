// Writes the folder it runs in.
#include "write_all.h"

#include <climits>
#include <cstring>

int main()
{
	char folder[PATH_MAX];
	if (getcwd(folder, sizeof folder) == nullptr)
		return 1;
	return Write_All(folder, std::strlen(folder)) ? 0 : 1;
}
