#include "descriptors.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

int Close_Descriptor(int &fd)
{
	if (fd < 0)
		return 0;
	// Linux frees the descriptor even when close fails, so it is never
	// retried: a retry could close a descriptor another thread just got.
	int result = close(fd) == 0 ? 0 : errno;
	fd = -1;
	return result;
}

} // namespace platform
