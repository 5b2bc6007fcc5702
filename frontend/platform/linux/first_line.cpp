/*
 * Finds a file in any letter case and has the shared cutter split its start into lines, feeding it
 * plain reads.
 */
#include "descriptors.h"
#include "line.h"
#include "platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

namespace {

int Read_Block_From(int fd, char *block, size_t size, size_t &got)
{
	for (;;) {
		ssize_t n = read(fd, block, size);
		if (n >= 0) {
			got = static_cast<size_t>(n);
			return 0;
		}
		// EAGAIN, which O_NONBLOCK allows, goes back as an error.
		if (errno != EINTR)
			return errno;
	}
}

} // namespace

int Read_First_Lines(const std::string &name, size_t limit, size_t count,
		     std::vector<std::string> &lines)
{
	std::string found = Find_Name(name);
	// O_NONBLOCK keeps a FIFO or a file leased by someone else from holding
	// up the window.
	int fd = open(found.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return errno;
	std::vector<std::string> text;
	int read_error = Read_Lines(
	    [fd](char *block, size_t size, size_t &got) {
		    return Read_Block_From(fd, block, size, got);
	    },
	    limit, count, text);
	// Closed before either error is checked, so a failed read leaks no descriptor.
	int close_error = Close_Descriptor(fd);
	if (read_error != 0)
		return read_error;
	// Reached even after a failed close: a nonzero return can still come with new lines.
	lines = std::move(text);
	return close_error;
}

} // namespace platform
