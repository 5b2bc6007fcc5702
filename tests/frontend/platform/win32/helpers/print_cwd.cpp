// Writes the folder it runs in, in UTF-8.
#include "files.h"

#include <windows.h>

int wmain()
{
	wchar_t folder[32768];
	DWORD got = GetCurrentDirectoryW(32768, folder);
	if (got == 0 || got >= 32768)
		return 1;
	std::string utf8 = files::Utf8(folder);
	return files::Write_All(files::Standard_Output(), utf8.data(), utf8.size()) ? 0 : 1;
}
