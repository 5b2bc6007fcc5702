#include "descriptors.h"
#include "files.h"
#include "platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

Folder_Lock &Folder_Lock::operator=(Folder_Lock &&other) noexcept
{
	if (this != &other) {
		Release();
		fd_ = other.fd_;
		other.fd_ = -1;
	}
	return *this;
}

void Folder_Lock::Release()
{
	// Nothing was written through it: a failed close loses nothing.
	Close_Descriptor(fd_);
}

Lock_Result Lock_Working_Folder(Folder_Lock &lock, std::string &reason)
{
	// Close-on-exec: a child that lingers must not hold the folder.
	int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0) {
		// A folder one may write but not read (a drop folder, mode
		// 1733) opens for nothing a lock can be taken on: a run there
		// would go on unguarded, beside another.
		reason = files::Reason(errno) +
			 ": Pemberlin holds a folder through reading it, which it may not here";
		return Lock_Result::refused;
	}
	if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
		lock = Folder_Lock(fd);
		return Lock_Result::taken;
	}
	int err = errno;
	Close_Descriptor(fd);
	if (err == EWOULDBLOCK)
		return Lock_Result::busy;
	// Anything else (ENOLCK, EOPNOTSUPP, EBADF over NFS) says that this
	// file system has no such lock.
	reason = files::Reason(err);
	return Lock_Result::unsupported;
}

} // namespace platform
