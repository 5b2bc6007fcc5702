#include "platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace platform {

namespace {

// The program the running one stands in for, if any.
std::string stood_for;

} // namespace

void Stand_In_For(const std::string &program_path)
{
	stood_for = program_path;
}

std::string Own_Program_Path()
{
	if (!stood_for.empty())
		return stood_for;
	std::string path(256, '\0');
	for (;;) {
		ssize_t got = readlink("/proc/self/exe", path.data(), path.size());
		if (got < 0)
			return "";
		// A result that fills the buffer may have been cut short.
		if (static_cast<size_t>(got) < path.size()) {
			path.resize(static_cast<size_t>(got));
			return path;
		}
		path.resize(path.size() * 2);
	}
}

namespace {

bool Is_Executable_File(const std::string &path)
{
	struct stat info;
	if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
		return false;
	// access() suffices here: it asks the question exec will ask.
	return access(path.c_str(), X_OK) == 0;
}

std::string Join_Path(const std::string &folder, const std::string &name)
{
	if (folder.back() == '/')
		return folder + name;
	return folder + "/" + name;
}

// The folder holding the running program, or "" if the kernel won't say.
std::string Find_Own_Folder()
{
	std::string path = Own_Program_Path();
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return "";
	return slash == 0 ? "/" : path.substr(0, slash);
}

// Empty entries are dropped: the old meaning "working folder" would run
// whatever a user's document folder happens to hold.
std::vector<std::string> Split_Search_Path(const std::string &value)
{
	std::vector<std::string> folders;
	size_t start = 0;
	for (;;) {
		size_t colon = value.find(':', start);
		std::string entry = value.substr(start, colon - start);
		if (!entry.empty())
			folders.push_back(entry);
		if (colon == std::string::npos)
			return folders;
		start = colon + 1;
	}
}

} // namespace

std::string Find_Program(const std::string &name,
			 const std::vector<std::string> &folders)
{
	if (name.empty() || name.find('/') != std::string::npos)
		return "";
	for (const std::string &folder : folders) {
		// A relative entry would be taken against the working folder,
		// where anyone who may write there can put a program.
		if (folder.empty() || folder.front() != '/')
			continue;
		std::string path = Join_Path(folder, name);
		if (Is_Executable_File(path))
			return path;
	}
	return "";
}

std::vector<std::string> Path_Folders()
{
	const char *search_path = std::getenv("PATH");
	return search_path == nullptr ? std::vector<std::string>() : Split_Search_Path(search_path);
}

std::vector<std::string> Program_Folders()
{
	std::vector<std::string> folders;
	// Programs built together are found beside each other before anything
	// installed elsewhere.
	std::string own = Find_Own_Folder();
	if (!own.empty())
		folders.push_back(own);
	for (std::string &folder : Path_Folders())
		folders.push_back(std::move(folder));
	return folders;
}

bool Searches_Working_Folder()
{
	return false;
}

// A real assembler is a Windows program; Wine runs it here.
Hosted_Program Find_Hosted_Program(const std::string &name)
{
	Hosted_Program hosted;
	hosted.file = Find_File_Any_Case(name + ".exe", Program_Folders());
	if (!hosted.file.empty())
		hosted.host = Find_Program("wine", Path_Folders());
	return hosted;
}

} // namespace platform
