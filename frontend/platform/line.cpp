#include "line.h"

#include <algorithm>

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

} // namespace

int Read_Line(const Read_Block &read, size_t limit, std::string &line)
{
	char block[65536];
	while (line.size() < limit) {
		size_t got = 0;
		if (int err = read(block, std::min(sizeof block, limit - line.size()), got))
			return err;
		if (got == 0 || Append_Up_To_Line_End(block, got, line))
			return 0;
	}
	return 0;
}

} // namespace platform
