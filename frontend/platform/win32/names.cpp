#include "platform.h"
#include "wide.h"

namespace platform {

// Windows matches names without regard to case itself, as the users expect:
// a name that opens as typed needs no folding of ours.
std::string Find_Name(const std::string &name)
{
	return name;
}

void Delete_All_Cases(const std::string &name)
{
	if (name.empty())
		return;
	std::wstring wide = files::Wide(name);
	DWORD attributes = GetFileAttributesW(wide.c_str());
	if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
		return;
	// A stale read-only copy would otherwise stay and be taken for the
	// assembler's output; POSIX removes such a file too.
	if (attributes & FILE_ATTRIBUTE_READONLY)
		SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
	DeleteFileW(wide.c_str());
}

} // namespace platform
