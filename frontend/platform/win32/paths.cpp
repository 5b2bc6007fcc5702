#include "platform.h"
#include "wide.h"

namespace platform {

// Windows takes either.
const char kPathSeparators[] = "\\/";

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

bool Same_Identity(const File_Identity &a, const File_Identity &b)
{
	return a.volume == b.volume && a.index_high == b.index_high && a.index_low == b.index_low;
}

bool Same_Without_Case(const std::wstring &a, const std::wstring &b)
{
	return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The folder and the name of a full path.
void Split_Path(const std::wstring &full, std::wstring &folder, std::wstring &name)
{
	size_t last = full.find_last_of(L"\\/");
	if (last == std::wstring::npos) {
		folder.clear();
		name = full;
		return;
	}
	// A drive's root keeps its separator: "Q:" alone is the drive's
	// working folder.
	folder = full.substr(0, last == 0 || full[last - 1] == L':' ? last + 1 : last);
	name = full.substr(last + 1);
}

bool Is_Missing_Error(DWORD error)
{
	return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A link shows its own attributes; whether it leads anywhere shows only
// when it is opened.
Template_Check Explain_Failed_Open(DWORD attributes, DWORD error)
{
	if (Is_Missing_Error(error) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
		return {Template_State::dangling_link, ""};
	return {Template_State::unreadable, files::Reason(error)};
}

// What an opened template is: a link may lead to a folder, a pipe or a
// device.
Template_Check Check_Opened(HANDLE h)
{
	if (GetFileType(h) != FILE_TYPE_DISK)
		return {Template_State::not_regular, ""};
	BY_HANDLE_FILE_INFORMATION info;
	if (!GetFileInformationByHandle(h, &info))
		return {Template_State::unreadable, files::Reason(GetLastError())};
	if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
		return {Template_State::not_regular, ""};
	return {};
}

// Whether the template opens for reading, sharing everything so that only
// a program that holds it to itself keeps it from the converter.
Template_Check Check_Opens(const std::wstring &name, DWORD attributes)
{
	HANDLE h = CreateFileW(name.c_str(), GENERIC_READ,
			       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
			       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
	if (h == INVALID_HANDLE_VALUE)
		return Explain_Failed_Open(attributes, GetLastError());
	Template_Check check = Check_Opened(h);
	if (!CloseHandle(h) && check.state == Template_State::usable)
		check = {Template_State::unreadable, files::Reason(GetLastError())};
	return check;
}

} // namespace

bool Same_File(const std::string &path, const std::string &other)
{
	std::wstring a = Full_Path(files::Wide(path));
	std::wstring b = Full_Path(files::Wide(other));
	File_Identity x, y;
	if (Identify(a, x) && Identify(b, y))
		return Same_Identity(x, y);
	// One of them does not exist yet: the same name, in any case, in the
	// same folder is the same file once written. A folder has many
	// spellings ("\\?\", another drive letter for it, Wine's "\\?\unix"),
	// so it is the same by its identity.
	std::wstring folder_a, name_a, folder_b, name_b;
	Split_Path(a, folder_a, name_a);
	Split_Path(b, folder_b, name_b);
	if (!Same_Without_Case(name_a, name_b))
		return false;
	if (Identify(folder_a, x) && Identify(folder_b, y))
		return Same_Identity(x, y);
	return Same_Without_Case(a, b);
}

std::string Working_Folder()
{
	DWORD size = GetCurrentDirectoryW(0, nullptr);
	std::wstring folder(size, L'\0');
	DWORD got = size == 0 ? 0 : GetCurrentDirectoryW(size, folder.data());
	if (got == 0 || got >= size)
		return "";
	folder.resize(got);
	return files::Utf8(folder);
}

bool Is_Regular_File(const std::string &path)
{
	DWORD attributes = GetFileAttributesW(files::Wide(path).c_str());
	return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
	       !(attributes & FILE_ATTRIBUTE_DEVICE);
}

// Windows removes no folder that a process works in, so the working folder
// is always there.
Template_Check Check_Template(const std::string &name)
{
	std::wstring wide = files::Wide(name);
	// The attributes of a link are its own: what it leads to is told once
	// it is opened.
	DWORD attributes = GetFileAttributesW(wide.c_str());
	if (attributes == INVALID_FILE_ATTRIBUTES) {
		DWORD error = GetLastError();
		if (Is_Missing_Error(error))
			return {Template_State::missing, ""};
		return {Template_State::unreadable, files::Reason(error)};
	}
	if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
	    (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
		return {Template_State::not_regular, ""};
	return Check_Opens(wide, attributes);
}

// The zip puts the template beside the programs.
std::string Find_Installed_Template(const std::string &program_path)
{
	size_t separator = program_path.find_last_of(kPathSeparators);
	if (separator == std::string::npos)
		return "";
	std::string path = program_path.substr(0, separator + 1) + "Data.dat";
	return Is_Regular_File(path) ? path : "";
}

// Windows has no folder like /proc through which a path leads into the
// opening process's own descriptors: its device names (CON, CONOUT$) name
// a console, not a stream the converter was handed.
bool Names_Own_Stream(const std::string &)
{
	return false;
}

} // namespace platform
