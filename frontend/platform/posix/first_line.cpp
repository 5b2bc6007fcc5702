#include "descriptors.h"
#include "platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
int Read_Line(int fd, size_t limit, std::string &line)
{
	char block[65536];
	while (line.size() < limit) {
		size_t wanted = std::min(sizeof block, limit - line.size());
		ssize_t got = read(fd, block, wanted);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			return errno;
		if (got == 0)
			return 0;
		if (Append_Up_To_Line_End(block, static_cast<size_t>(got), line))
			return 0;
	}
	return 0;
}

} // namespace

int Read_First_Line(const std::string &name, size_t limit, std::string &line)
{
	std::string found = Find_Name(name);
	// O_NONBLOCK keeps a FIFO or a file leased by someone else from holding
	// up the window.
	int fd = open(found.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return errno;
	std::string text;
	int read_error = Read_Line(fd, limit, text);
	int close_error = Close_Descriptor(fd);
	if (read_error != 0)
		return read_error;
	line = std::move(text);
	return close_error;
}

} // namespace platform
