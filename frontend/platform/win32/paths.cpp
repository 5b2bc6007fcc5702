#include "platform.h"
#include "wide.h"

namespace platform {

namespace {

struct File_Identity {
	DWORD volume = 0;
	DWORD index_high = 0;
	DWORD index_low = 0;
};

// A file's identity, reached through whatever links and names: its volume
// and its index there. Any access suffices, and sharing everything keeps
// the look from disturbing a writer.
bool Identify(const std::wstring &path, File_Identity &id)
{
	HANDLE h = CreateFileW(path.c_str(), 0,
			       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
			       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (h == INVALID_HANDLE_VALUE)
		return false;
	BY_HANDLE_FILE_INFORMATION info;
	bool known = GetFileInformationByHandle(h, &info) != 0;
	CloseHandle(h);
	if (known)
		id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
	return known;
}

std::wstring Full_Path(const std::wstring &path)
{
	DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
	if (size == 0)
		return path;
	std::wstring full(size, L'\0');
	size = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
	full.resize(size);
	return full;
}

} // namespace

bool Same_File(const std::string &path, const std::string &other)
{
	std::wstring a = files::Wide(path);
	std::wstring b = files::Wide(other);
	File_Identity x, y;
	if (Identify(a, x) && Identify(b, y))
		return x.volume == y.volume && x.index_high == y.index_high &&
		       x.index_low == y.index_low;
	// One of them does not exist yet: the same full name, in any case, is
	// the same file once written.
	return CompareStringOrdinal(Full_Path(a).c_str(), -1, Full_Path(b).c_str(), -1,
				    TRUE) == CSTR_EQUAL;
}

} // namespace platform
