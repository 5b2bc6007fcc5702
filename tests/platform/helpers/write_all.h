// Shared by the helper programs: they report through their standard output,
// and a report cut short must fail loudly rather than pass as a short one.
#pragma once

#include <unistd.h>

#include <cstddef>

inline bool Write_All(const char *bytes, size_t size)
{
	while (size > 0) {
		size_t piece = size < 65536 ? size : 65536;
		if (write(STDOUT_FILENO, bytes, piece) != static_cast<ssize_t>(piece))
			return false;
		bytes += piece;
		size -= piece;
	}
	return true;
}
