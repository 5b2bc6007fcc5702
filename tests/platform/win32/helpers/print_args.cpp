// Writes each of its arguments, argv[0] included, in UTF-8 and followed by a
// zero byte, so a test sees exactly what arrived.
#include "write_all.h"

int wmain(int argc, wchar_t **argv)
{
	for (int i = 0; i < argc; ++i) {
		std::string arg = To_Utf8(argv[i]);
		if (!Write_All(arg.c_str(), arg.size() + 1))
			return 1;
	}
	return 0;
}
