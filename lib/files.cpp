/*
 * Writes whole buffers to a descriptor and creates temporary files in a target's own folder.
 * Create_Beside gets that folder from Folder_Of and hands back both the open descriptor and the
 * name. Failures come back as false or -1 with the cause in errno.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace files {

bool Write_All(int fd, const void *buf, size_t len)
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
		p += n;
		len -= size_t(n);
	}
	return true;
}

std::string Folder_Of(const std::string &path)
{
	std::string::size_type slash = path.rfind('/');
	if (slash == std::string::npos)
		return ".";
	if (slash == 0)
		return "/";
	return path.substr(0, slash);
}

int Create_Beside(const std::string &target, const char *prefix, std::string &temp_path)
{
	temp_path = Folder_Of(target) + "/" + prefix + "XXXXXX";
	int fd = mkostemp(temp_path.data(), O_CLOEXEC);
	if (fd < 0)
		return -1;

	struct stat st;
	mode_t mode;
	if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
		mode = st.st_mode & 07777;
	} else {
		// The mask can only be read by setting it, so it is put back at once. With a mask of 022
		// the mode becomes 0644.
		mode_t mask = umask(0);
		umask(mask);
		mode = 0666 & ~mask;
	}
	if (fchmod(fd, mode) != 0) {
		int saved = errno;
		close(fd);
		unlink(temp_path.c_str());
		errno = saved;
		return -1;
	}
	return fd;
}

} // namespace files
