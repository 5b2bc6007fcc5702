// How a helper tells a test a process's number: in a file of the working
// folder, written under another name and renamed, so that a reader never
// sees half.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

inline bool Announce(const char *name, pid_t pid)
{
	std::string text = std::to_string(pid);
	std::string part = std::string(name) + ".part";
	int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (fd < 0)
		return false;
	bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
	return close(fd) == 0 && written && std::rename(part.c_str(), name) == 0;
}
