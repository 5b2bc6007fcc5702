// Shared by both sides of the layer: how a log's first line is cut, written
// once whatever the system reads the bytes with.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// Reads up to `size` bytes into `block`, sets `got` (0 at the end of the
// file) and returns 0, or returns the errno of a failed read.
using Read_Block = std::function<int(char *block, size_t size, size_t &got)>;

// Appends to `line` the bytes before the first carriage return or Ctrl-Z,
// or up to the end of the file, but never more than `limit` bytes in all.
// Returns 0 or the errno of the failed read.
int Read_Line(const Read_Block &read, size_t limit, std::string &line);

} // namespace platform
