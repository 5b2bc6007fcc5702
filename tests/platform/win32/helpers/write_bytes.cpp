// Writes as many bytes as its argument says: more than a pipe holds.
#include "write_all.h"

#include <cwchar>

int wmain(int argc, wchar_t **argv)
{
	if (argc < 2)
		return 2;
	std::string bytes(std::wcstoul(argv[1], nullptr, 10), 'P');
	return Write_All(bytes.data(), bytes.size()) ? 0 : 1;
}
