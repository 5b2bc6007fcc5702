// Writes the folder it runs in.
#include "files.h"

#include <unistd.h>

#include <climits>
#include <cstring>

int main()
{
	char folder[PATH_MAX];
	if (getcwd(folder, sizeof folder) == nullptr)
		return 1;
	return files::Write_All(files::Standard_Output(), folder, std::strlen(folder)) ? 0 : 1;
}
