// Writes what its standard input is: "char" for a device such as NUL, then
// "end" once a read finds nothing more.
#include "files.h"

#include <windows.h>

int wmain()
{
	HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
	std::string report = GetFileType(input) == FILE_TYPE_CHAR ? "char" : "other";
	char byte;
	DWORD got = 0;
	if (!ReadFile(input, &byte, 1, &got, nullptr) || got == 0)
		report += " end";
	else
		report += " data";
	return files::Write_All(files::Standard_Output(), report.data(), report.size()) ? 0 : 1;
}
