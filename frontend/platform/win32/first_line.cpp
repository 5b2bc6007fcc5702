#include "platform.h"
#include "wide.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

constexpr char carriage_return = 13;
constexpr char end_of_file_mark = 26; // Ctrl-Z, as old DOS programs write it

// Appends the bytes of `block` before the first line end to `line`; true if
// a line end was among them.
bool Append_Up_To_Line_End(const char *block, size_t size, std::string &line)
{
	for (size_t i = 0; i < size; ++i) {
		if (block[i] == carriage_return || block[i] == end_of_file_mark) {
			line.append(block, i);
			return true;
		}
	}
	line.append(block, size);
	return false;
}

// Returns 0 or the errno of the failed read.
int Read_Line(HANDLE file, size_t limit, std::string &line)
{
	char block[65536];
	while (line.size() < limit) {
		DWORD wanted = static_cast<DWORD>(std::min(sizeof block, limit - line.size()));
		DWORD got = 0;
		if (!ReadFile(file, block, wanted, &got, nullptr))
			return Errno_From(GetLastError());
		if (got == 0)
			return 0;
		if (Append_Up_To_Line_End(block, got, line))
			return 0;
	}
	return 0;
}

} // namespace

int Read_First_Line(const std::string &name, size_t limit, std::string &line)
{
	// Shared every way: the log's writer may still have it open, and
	// reading must not stop it from writing or deleting.
	HANDLE file = CreateFileW(To_Wide(name).c_str(), GENERIC_READ,
				  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
				  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return Errno_From(GetLastError());
	std::string text;
	int read_error = Read_Line(file, limit, text);
	int close_error = CloseHandle(file) ? 0 : Errno_From(GetLastError());
	if (read_error != 0)
		return read_error;
	line = std::move(text);
	return close_error;
}

} // namespace platform
