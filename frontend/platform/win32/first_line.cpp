#include "line.h"
#include "platform.h"
#include "wide.h"

#include <utility>

namespace platform {

namespace {

int Read_Block_From(HANDLE file, char *block, size_t size, size_t &got)
{
	DWORD n = 0;
	if (!ReadFile(file, block, static_cast<DWORD>(size), &n, nullptr))
		return Errno_From(GetLastError());
	got = n;
	return 0;
}

} // namespace

int Read_First_Lines(const std::string &name, size_t limit, size_t count,
		     std::vector<std::string> &lines)
{
	// Shared every way: the log's writer may still have it open, and
	// reading must not stop it from writing or deleting.
	HANDLE file = CreateFileW(files::Wide(name).c_str(), GENERIC_READ,
				  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
				  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return Errno_From(GetLastError());
	std::vector<std::string> text;
	int read_error = Read_Lines(
	    [file](char *block, size_t size, size_t &got) {
		    return Read_Block_From(file, block, size, got);
	    },
	    limit, count, text);
	int close_error = CloseHandle(file) ? 0 : Errno_From(GetLastError());
	if (read_error != 0)
		return read_error;
	lines = std::move(text);
	return close_error;
}

} // namespace platform
