#include "platform.h"
#include "wide.h"

#include <utility>

namespace platform {

std::string Own_Program_Path()
{
	std::wstring path(MAX_PATH, L'\0');
	for (;;) {
		DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
		if (got == 0)
			return "";
		// A result that fills the buffer was cut short.
		if (got < path.size()) {
			path.resize(got);
			return files::Utf8(path);
		}
		path.resize(path.size() * 2);
	}
}

namespace {

bool Is_Separator(char c)
{
	return c == '\\' || c == '/';
}

bool Has_Folder(const std::string &name)
{
	return name.find_first_of("\\/:") != std::string::npos;
}

// "C:\..." or "\\server\...": a folder that means the same wherever the
// program works. A relative PATH entry (".", "bin", "\bin" on the working
// drive) is taken against the working folder, where anyone who may write
// there can put a program; the working folder itself is searched on
// purpose, and said to be.
bool Is_Absolute(const std::string &folder)
{
	if (folder.size() >= 3 && folder[1] == ':' && Is_Separator(folder[2]))
		return true;
	return folder.size() >= 2 && Is_Separator(folder[0]) && Is_Separator(folder[1]);
}

// As Windows' own search: ".exe" is added only to a name without an extension.
std::string With_Program_Extension(const std::string &name)
{
	return name.find('.') == std::string::npos ? name + ".exe" : name;
}

std::string Join_Path(const std::string &folder, const std::string &name)
{
	if (Is_Separator(folder.back()))
		return folder + name;
	return folder + "\\" + name;
}

// The folder holding the running program, or "" if Windows won't say.
std::string Find_Own_Folder()
{
	std::string path = Own_Program_Path();
	size_t separator = path.find_last_of("\\/");
	if (separator == std::string::npos)
		return "";
	// A drive's root keeps its separator: "C:" alone means the drive's
	// working folder.
	if (separator > 0 && path[separator - 1] == ':')
		++separator;
	return path.substr(0, separator);
}

std::string Read_Search_Path()
{
	DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
	if (size == 0)
		return "";
	std::wstring value(size, L'\0');
	DWORD got = GetEnvironmentVariableW(L"PATH", value.data(), size);
	if (got == 0 || got >= size)
		return "";
	value.resize(got);
	return files::Utf8(value);
}

// Empty entries are dropped; quotes that keep a ';' inside an entry are
// taken off, as cmd.exe does.
std::vector<std::string> Split_Search_Path(const std::string &value)
{
	std::vector<std::string> folders;
	std::string entry;
	bool quoted = false;
	for (char c : value) {
		if (c == '"') {
			quoted = !quoted;
		} else if (c == ';' && !quoted) {
			if (!entry.empty())
				folders.push_back(std::move(entry));
			entry.clear();
		} else {
			entry += c;
		}
	}
	if (!entry.empty())
		folders.push_back(std::move(entry));
	return folders;
}

} // namespace

std::string Find_Program(const std::string &name,
			 const std::vector<std::string> &folders)
{
	if (name.empty() || Has_Folder(name))
		return "";
	std::string file = With_Program_Extension(name);
	for (const std::string &folder : folders) {
		if (!Is_Absolute(folder))
			continue;
		std::string path = Join_Path(folder, file);
		if (Is_Regular_File(path))
			return path;
	}
	return "";
}

std::vector<std::string> Program_Folders()
{
	std::vector<std::string> folders;
	// Programs built together are found beside each other first; then,
	// as Windows' own search goes, the working folder, where users keep
	// their assembler with their sources.
	std::string own = Find_Own_Folder();
	if (!own.empty())
		folders.push_back(own);
	std::string working = Working_Folder();
	if (!working.empty())
		folders.push_back(working);
	for (std::string &folder : Split_Search_Path(Read_Search_Path()))
		folders.push_back(std::move(folder));
	return folders;
}

bool Searches_Working_Folder()
{
	return true;
}

// A Windows program is this system's own: Find_Program finds it.
Hosted_Program Find_Hosted_Program(const std::string &)
{
	return {};
}

} // namespace platform
