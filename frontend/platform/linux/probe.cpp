#include "descriptors.h"
#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>

namespace platform {

namespace {

bool Has_Write_Bits(const struct stat &info)
{
	// Judged by the mode bits, not access(): as root, access() says every
	// file is writable, and the window must still see a protected one.
	return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// A write lease is granted only while no other open file description refers
// to the file, so getting one proves the writer has closed it. That holds for
// a Windows writer under Wine too: its server keeps the file open for as long
// as any Windows handle to it is.
bool Open_Elsewhere(const std::string &name)
{
	// O_NONBLOCK: should someone else hold a lease, the open fails at once
	// instead of waiting for that lease to be broken.
	int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return true;
	// Should another process open the file in the instant our lease is
	// held, the kernel signals us; SIGIO would end the window, SIGURG is
	// ignored unless someone asked for it.
	bool leased = fcntl(fd, F_SETSIG, SIGURG) == 0 &&
		      fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
	if (leased)
		fcntl(fd, F_SETLEASE, F_UNLCK);
	bool closed = Close_Descriptor(fd) == 0;
	return !(leased && closed);
}

} // namespace

File_State Probe_File(const std::string &name, bool writer_ended)
{
	std::string found = Find_Name(name);
	struct stat info;
	if (stat(found.c_str(), &info) != 0)
		return File_State::missing;
	if (S_ISDIR(info.st_mode))
		return File_State::folder;
	if (!Has_Write_Bits(info))
		return File_State::read_only;
	// Our own writer is gone; whatever still holds the file (a grandchild
	// it left behind) is not worth waiting for.
	if (writer_ended)
		return File_State::finished;
	// Any failure (file system without leases, a lease refused) is taken
	// as busy: the writer's end will settle it.
	return Open_Elsewhere(found) ? File_State::busy : File_State::finished;
}

} // namespace platform
