// Writes as many bytes as its argument says: more than a pipe holds.
#include "files.h"

#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t **argv)
{
	if (argc < 2)
		return 2;
	std::string bytes(std::wcstoul(argv[1], nullptr, 10), 'P');
	return files::Write_All(files::Standard_Output(), bytes.data(), bytes.size()) ? 0 : 1;
}
