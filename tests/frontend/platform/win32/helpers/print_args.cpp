// Writes each of its arguments, argv[0] included, in UTF-8 and followed by a
// zero byte, so a test sees exactly what arrived.
#include "files.h"

#include <windows.h>

int wmain(int argc, wchar_t **argv)
{
	for (int i = 0; i < argc; ++i) {
		std::string arg = files::Utf8(argv[i]);
		if (!files::Write_All(files::Standard_Output(), arg.c_str(), arg.size() + 1))
			return 1;
	}
	return 0;
}
