#include "descriptors.h"
#include "files.h"
#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace platform {

namespace {

constexpr char kLockFile[] = "Pemberlin.lock";

// A write lock on the file's first byte, never waiting. Returns 0 or an
// errno: EAGAIN or EACCES where another process holds it.
int Lock_First_Byte(int fd)
{
	struct flock range = {};
	range.l_type = F_WRLCK;
	range.l_whence = SEEK_SET;
	range.l_start = 0;
	range.l_len = 1;
	return fcntl(fd, F_SETLK, &range) == 0 ? 0 : errno;
}

bool Holds_Mark(int fd)
{
	char text[sizeof kLockMark] = {};
	ssize_t got = pread(fd, text, sizeof text, 0);
	return got == static_cast<ssize_t>(sizeof kLockMark - 1) &&
	       std::memcmp(text, kLockMark, sizeof kLockMark - 1) == 0;
}

// The lock file in the folder held by `folder`: made new with its mark, or
// one a killed run left, locked; -1 with Lock_Result::taken where the folder
// takes no file (nothing under Wine could have made one there either).
Lock_Result Hold_Lock_File(int folder, int &file, std::string &reason)
{
	file = openat(folder, kLockFile, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
	if (file >= 0) {
		// Locked before it is marked: a marked file that nobody locks is
		// a killed run's, which another run takes over, so ours must
		// never be seen so. Until the mark, it is nobody's to take.
		if (Lock_First_Byte(file) != 0) {
			// Another looks at it this moment (an empty file is the
			// user's to it): still only ours to remove.
			unlinkat(folder, kLockFile, 0);
			Close_Descriptor(file);
			return Lock_Result::busy;
		}
		if (write(file, kLockMark, sizeof kLockMark - 1) ==
		    static_cast<ssize_t>(sizeof kLockMark - 1))
			return Lock_Result::taken;
		// Half written: the folder is held by flock alone.
		unlinkat(folder, kLockFile, 0);
		Close_Descriptor(file);
		return Lock_Result::taken;
	}
	if (errno != EEXIST)
		return Lock_Result::taken;
	file = openat(folder, kLockFile, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
	if (file < 0 && (errno == EISDIR || errno == ELOOP)) {
		reason = std::string(kLockFile) + " there is a " +
			 (errno == EISDIR ? "folder" : "link") + " of yours: move or rename it";
		return Lock_Result::refused;
	}
	if (file < 0) {
		reason = std::string(kLockFile) + " there cannot be opened (" + files::Reason(errno) +
			 "): move or rename it";
		return Lock_Result::refused;
	}
	struct stat info;
	int err = fstat(file, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EINVAL;
	if (err == 0)
		err = Lock_First_Byte(file);
	if (err == EAGAIN || err == EACCES) {
		Close_Descriptor(file);
		return Lock_Result::busy;
	}
	if (err == 0 && Holds_Mark(file))
		return Lock_Result::taken;
	Close_Descriptor(file);
	reason = std::string(kLockFile) + " there is a file of yours: move or rename it";
	return Lock_Result::refused;
}

} // namespace

Folder_Lock &Folder_Lock::operator=(Folder_Lock &&other) noexcept
{
	if (this != &other) {
		Release();
		folder_ = std::exchange(other.folder_, -1);
		file_ = std::exchange(other.file_, -1);
	}
	return *this;
}

void Folder_Lock::Release()
{
	// Removed while still locked, so that nobody locks the name between;
	// nothing was written through either that a failed close could lose.
	if (file_ >= 0 && folder_ >= 0)
		unlinkat(folder_, kLockFile, 0);
	Close_Descriptor(file_);
	Close_Descriptor(folder_);
}

Lock_Result Lock_Working_Folder(Folder_Lock &lock, std::string &reason)
{
	// Close-on-exec: a child that lingers must not hold the folder.
	int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (folder < 0) {
		// A folder one may write but not read (a drop folder, mode
		// 1733) opens for nothing a lock can be taken on: a run there
		// would go on unguarded, beside another.
		reason = files::Reason(errno) +
			 ": Pemberlin holds a folder through reading it, which it may not here";
		return Lock_Result::refused;
	}
	if (flock(folder, LOCK_EX | LOCK_NB) != 0) {
		int err = errno;
		Close_Descriptor(folder);
		if (err == EWOULDBLOCK)
			return Lock_Result::busy;
		// Anything else (ENOLCK, EOPNOTSUPP, EBADF over NFS) says that
		// this file system has no such lock.
		reason = files::Reason(err);
		return Lock_Result::unsupported;
	}
	// Another Pemberlin holds no flock here, but one under Wine may hold
	// the file.
	int file = -1;
	Lock_Result result = Hold_Lock_File(folder, file, reason);
	if (result != Lock_Result::taken) {
		Close_Descriptor(folder);
		return result;
	}
	lock = Folder_Lock(folder, file);
	return Lock_Result::taken;
}

} // namespace platform
