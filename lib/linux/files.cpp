/*
 * Wraps Linux system calls on plain descriptors. Apart from the two hints, Print_Text and the
 * stream filling, a failure comes back as false or a negative value with its cause in errno, so
 * Last_Error must be read before another call overwrites it. A file is replaced whole by
 * Create_Beside, Write_All, Sync, Close and then Replace, in that order.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace files {

const Error kEndOfData = ENODATA;

Error Last_Error() { return errno; }

void Set_Last_Error(Error error) { errno = error; }

std::string Reason(Error error) { return std::strerror(error); }

bool Write_All(File fd, const void *buf, size_t len)
{
	const char *p = static_cast<const char *>(buf);

	while (len > 0) {
		ssize_t n = write(fd, p, len);
		if (n < 0 && errno == EINTR)
			continue;
		// Nothing written and no error: say why all the same.
		if (n == 0)
			errno = EIO;
		if (n <= 0)
			return false;
		// A write may take only part: with 10 bytes asked and 4 taken, the loop goes on at byte 4
		// with 6 left.
		p += n;
		len -= size_t(n);
	}
	return true;
}

long long Read_At(File fd, void *buf, size_t len, Offset offset)
{
	ssize_t n;
	while ((n = pread(fd, buf, len, off_t(offset))) < 0 && errno == EINTR)
		;
	return n;
}

long long Read(File fd, void *buf, size_t len)
{
	ssize_t n;
	while ((n = read(fd, buf, len)) < 0 && errno == EINTR)
		;
	return n;
}

File Open_For_Reading(const std::string &path)
{
	return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

bool Close(File fd) { return close(fd) == 0; }

bool Sync(File fd) { return fsync(fd) == 0; }

bool Remove(const std::string &path) { return unlink(path.c_str()) == 0; }

bool Replace(const std::string &from, const std::string &to)
{
	return rename(from.c_str(), to.c_str()) == 0;
}

// KEEP_SIZE leaves the file's length alone, so reserved but unwritten room never reads as trailing
// zeros.
void Reserve(File fd, Offset size) { fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size)); }

// An output that is no regular file just says no.
void Start_Writeback(File fd) { sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

File Standard_Output() { return STDOUT_FILENO; }

void Fill_Closed_Standard_Streams()
{
	// Goes upward, so every lower number is already taken when open picks one.
	for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
		if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
			continue;
		// The lowest free number: the one just found closed.
		int null = open("/dev/null", O_RDONLY);
		if (null < 0)
			return;
		if (null != fd)
			close(null);
	}
}

File Standard_Error() { return STDERR_FILENO; }

bool Write_Text(File file, std::string_view text)
{
	return Write_All(file, text.data(), text.size());
}

void Print_Text(std::string_view text)
{
	std::fwrite(text.data(), 1, text.size(), stdout);
	// Write_Text bypasses stdio's buffer; flushing keeps the output of both in call order.
	std::fflush(stdout);
}

bool Asks_For_Help(std::string_view arg)
{
	// "/?" is a path here: a file named "?" in the root.
	return arg == "--help";
}

std::string Folder_Of(const std::string &path)
{
	std::string::size_type slash = path.rfind('/');
	if (slash == std::string::npos)
		return ".";
	// For "/a" the cut below would give an empty string.
	if (slash == 0)
		return "/";
	return path.substr(0, slash);
}

File Create_Beside(const std::string &target, const char *prefix, std::string &temp_path)
{
	temp_path = Folder_Of(target) + "/" + prefix + "XXXXXX";
	// Overwrites the X's in temp_path with the name chosen, and creates the file with mode 0600,
	// hence the fchmod below.
	int fd = mkostemp(temp_path.data(), O_CLOEXEC);
	if (fd < 0)
		return -1;

	struct stat st;
	mode_t mode;
	if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
		mode = st.st_mode & 07777;
	} else {
		// The mask can only be read by setting it, so it is put back at once; 022 gives 0644.
		mode_t mask = umask(0);
		umask(mask);
		mode = 0666 & ~mask;
	}
	if (fchmod(fd, mode) != 0) {
		// close and unlink may change errno.
		int saved = errno;
		close(fd);
		unlink(temp_path.c_str());
		errno = saved;
		return -1;
	}
	return fd;
}

} // namespace files
