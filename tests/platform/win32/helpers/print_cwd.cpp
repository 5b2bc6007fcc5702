// Writes the folder it runs in, in UTF-8.
#include "write_all.h"

int wmain()
{
	wchar_t folder[32768];
	DWORD got = GetCurrentDirectoryW(32768, folder);
	if (got == 0 || got >= 32768)
		return 1;
	std::string utf8 = To_Utf8(folder);
	return Write_All(utf8.data(), utf8.size()) ? 0 : 1;
}
