// Opens the file named by its argument for writing, letting everyone else in,
// says so with one byte on its standard output, then keeps it open until
// killed: stands for a writer that has not finished. With "exclusive" as its
// second argument it lets nobody else in.
#include "files.h"

#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t **argv)
{
	if (argc < 2)
		return 2;
	bool exclusive = argc > 2 && std::wcscmp(argv[2], L"exclusive") == 0;
	DWORD share = exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
	HANDLE file = CreateFileW(argv[1], GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
				  FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return 1;
	if (!files::Write_All(files::Standard_Output(), "r", 1))
		return 1;
	for (;;)
		Sleep(INFINITE);
}
