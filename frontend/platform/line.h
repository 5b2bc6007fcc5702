// Shared by both sides of the layer: how a log is cut into lines, written
// once whatever the system reads the bytes with.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Reads up to `size` bytes into `block`, sets `got` (0 at the end of the
// file) and returns 0, or returns the errno of a failed read.
using Read_Block = std::function<int(char *block, size_t size, size_t &got)>;

// Sets `lines` to the first `count` lines of the bytes before the first
// Ctrl-Z or the end of the file, never more than `limit` bytes in all, and
// without a UTF-8 character that the limit cuts. A line ends at a carriage
// return, with the line feed after it if there is one; a line feed alone
// is kept as text. Returns 0 or the errno of the failed read, leaving
// `lines` unchanged then.
int Read_Lines(const Read_Block &read, size_t limit, size_t count,
	       std::vector<std::string> &lines);

} // namespace platform
