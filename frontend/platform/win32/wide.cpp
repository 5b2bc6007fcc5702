/*
 * Folds groups of Windows error codes into single errno values, and closes a handle through a
 * reference so that a second close does nothing.
 */
#include "wide.h"

#include <cerrno>

namespace platform {

int Errno_From(DWORD error)
{
	switch (error) {
	case ERROR_FILE_NOT_FOUND:
	case ERROR_PATH_NOT_FOUND:
	case ERROR_INVALID_DRIVE:
	case ERROR_BAD_NETPATH:
	case ERROR_BAD_NET_NAME:
		return ENOENT;
	case ERROR_ACCESS_DENIED:
	case ERROR_SHARING_VIOLATION:
	case ERROR_LOCK_VIOLATION:
	case ERROR_WRITE_PROTECT:
		return EACCES;
	case ERROR_TOO_MANY_OPEN_FILES:
		return EMFILE;
	case ERROR_FILENAME_EXCED_RANGE:
		return ENAMETOOLONG;
	case ERROR_INVALID_NAME:
	case ERROR_BAD_PATHNAME:
	case ERROR_DIRECTORY:
		return EINVAL;
	case ERROR_BAD_EXE_FORMAT:
	case ERROR_BAD_FORMAT:
	case ERROR_EXE_MARKED_INVALID:
	case ERROR_EXE_MACHINE_TYPE_MISMATCH:
		return ENOEXEC;
	case ERROR_NOT_ENOUGH_MEMORY:
	case ERROR_OUTOFMEMORY:
		return ENOMEM;
	default:
		// Even ERROR_SUCCESS ends here as EIO, so ask only after a call has failed.
		return EIO;
	}
}

void Close_Handle(void *&handle)
{
	// CreateFileW fails with INVALID_HANDLE_VALUE, CreateEventW with null: neither is a handle to
	// close.
	if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
		CloseHandle(handle);
	handle = nullptr;
}

} // namespace platform
