#include "platform.h"
#include "wide.h"

namespace platform {

File_State Probe_File(const std::string &name, bool writer_ended)
{
	std::wstring wide = files::Wide(name);
	DWORD attributes = GetFileAttributesW(wide.c_str());
	if (attributes == INVALID_FILE_ATTRIBUTES)
		return File_State::missing;
	if (attributes & FILE_ATTRIBUTE_DIRECTORY)
		return File_State::folder;
	// Judged by the attribute before any open: Wine, as root, opens a
	// read-only file for writing.
	if (attributes & FILE_ATTRIBUTE_READONLY)
		return File_State::read_only;
	// Our own writer is gone; whatever still holds the file (a grandchild
	// it left behind) is not worth waiting for.
	if (writer_ended)
		return File_State::finished;
	// With no sharing at all, the open succeeds only once every other
	// handle to the file, the writer's included, has been closed. It
	// changes nothing in the file.
	HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
				  FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file != INVALID_HANDLE_VALUE) {
		CloseHandle(file);
		return File_State::finished;
	}
	// Access denied without the attribute: a file we may not write, for
	// whatever reason, is as good as read-only to the window.
	if (GetLastError() == ERROR_ACCESS_DENIED)
		return File_State::read_only;
	// A sharing violation means someone still has it open; anything else
	// is settled by the writer's end.
	return File_State::busy;
}

} // namespace platform
