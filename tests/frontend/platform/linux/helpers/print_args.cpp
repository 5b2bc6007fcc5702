// Writes each of its arguments, argv[0] included, followed by a zero byte, so
// a test sees exactly what arrived.
#include "files.h"

#include <cstring>

int main(int argc, char **argv)
{
	for (int i = 0; i < argc; ++i)
		if (!files::Write_All(files::Standard_Output(), argv[i],
				      std::strlen(argv[i]) + 1))
			return 1;
	return 0;
}
