// File helpers the console programs share.
#pragma once

#include <cstddef>
#include <string>

namespace files {

// Writes all of buf; a short write is an error, with errno set.
bool Write_All(int fd, const void *buf, size_t len);

// The folder part of a path: "." for a bare name.
std::string Folder_Of(const std::string &path);

// Creates a new, empty file beside target for a whole new version of it,
// to be renamed over it once written and synced: the rename stays on one
// file system, and readers never see half a file. The file gets the mode
// of the file it will replace, or the one a plain create would give.
// Returns its descriptor, or -1 with errno set.
int Create_Beside(const std::string &target, const char *prefix, std::string &temp_path);

} // namespace files
