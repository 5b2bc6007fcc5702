#include "platform.h"
#include "wide.h"

namespace platform {

// Windows matches names without regard to case itself, as the users expect:
// a name that opens as typed needs no folding of ours.
std::string Find_Name(const std::string &name)
{
	return name;
}

Removal Delete_All_Cases(const std::string &name)
{
	if (name.empty())
		return {};
	std::wstring wide = files::Wide(name);
	// Windows finds one spelling for a name; a folder of Wine's may hold
	// several, each found once the one before is gone. Each pass removes
	// one; past this many, what is left is reported rather than sought on.
	for (int pass = 0; pass < 64; ++pass) {
		DWORD attributes = GetFileAttributesW(wide.c_str());
		if (attributes == INVALID_FILE_ATTRIBUTES) {
			DWORD error = GetLastError();
			if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
				return {};
			return {name, files::Reason(error)};
		}
		if (attributes & FILE_ATTRIBUTE_DIRECTORY)
			return {};
		// A read-only one is the run's own file all the same; POSIX
		// removes such a file too.
		if (attributes & FILE_ATTRIBUTE_READONLY)
			SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
		if (!DeleteFileW(wide.c_str())) {
			DWORD error = GetLastError();
			if (error != ERROR_FILE_NOT_FOUND)
				return {name, files::Reason(error)};
		}
	}
	return {name, files::Reason(ERROR_TOO_MANY_NAMES)};
}

} // namespace platform
