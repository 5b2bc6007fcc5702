#include "files.h"
#include "platform.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

char Fold_Case(char c)
{
	// ASCII only, whatever the locale: Windows, which the users know, folds
	// the names they type this way.
	return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Same_Name(const std::string &a, const char *b)
{
	size_t i = 0;
	for (; i < a.size() && b[i] != '\0'; ++i)
		if (Fold_Case(a[i]) != Fold_Case(b[i]))
			return false;
	return i == a.size() && b[i] == '\0';
}

bool Has_Folder(const std::string &name)
{
	return name.find('/') != std::string::npos;
}

// Every entry of the folder (the working one unless told) that names `name`
// in any case, in the order the folder lists them. Collected before anything
// is removed because removing entries while reading a folder may skip others.
// `error`, where given, is set to the errno of a folder that cannot be read,
// else to 0.
std::vector<std::string> List_Case_Variants(const std::string &name,
					    const std::string &where = ".", int *error = nullptr)
{
	std::vector<std::string> found;
	DIR *folder = opendir(where.c_str());
	if (error)
		*error = folder == nullptr ? errno : 0;
	if (folder == nullptr)
		return found;
	for (;;) {
		const dirent *entry = readdir(folder);
		if (entry == nullptr)
			break;
		if (Same_Name(name, entry->d_name))
			found.emplace_back(entry->d_name);
	}
	// Nothing was written through the folder, so a failed close loses
	// nothing; what was read is still good.
	closedir(folder);
	return found;
}

bool Exists(const std::string &name)
{
	struct stat info;
	return lstat(name.c_str(), &info) == 0;
}

// Both follow links: what counts is what the name leads to.
bool Is_Folder(const std::string &name)
{
	struct stat info;
	return stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Is_File_Or_Link(const std::string &name)
{
	struct stat info;
	if (lstat(name.c_str(), &info) != 0)
		return false;
	return S_ISREG(info.st_mode) || S_ISLNK(info.st_mode);
}

std::string Join_Path(const std::string &folder, const std::string &name)
{
	return folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

std::string Find_File_Any_Case(const std::string &name,
			       const std::vector<std::string> &folders)
{
	if (name.empty() || Has_Folder(name))
		return "";
	for (const std::string &folder : folders) {
		// A relative entry would be taken against the working folder,
		// where anyone who may write there can put a program.
		if (folder.empty() || folder.front() != '/')
			continue;
		std::string written = Join_Path(folder, name);
		if (Is_Regular_File(written))
			return written;
		for (const std::string &variant : List_Case_Variants(name, folder)) {
			std::string path = Join_Path(folder, variant);
			if (Is_Regular_File(path))
				return path;
		}
	}
	return "";
}

std::string Find_Name(const std::string &name)
{
	if (name.empty() || Has_Folder(name))
		return name;
	bool exists = Exists(name);
	if (exists && !Is_Folder(name))
		return name;
	std::vector<std::string> variants = List_Case_Variants(name);
	for (const std::string &variant : variants)
		if (Is_Regular_File(variant))
			return variant;
	if (exists || variants.empty())
		return name;
	return variants.front();
}

Removal Delete_All_Cases(const std::string &name)
{
	if (name.empty())
		return {};
	std::vector<std::string> variants;
	if (Has_Folder(name)) {
		variants.push_back(name);
	} else {
		// A folder that cannot be looked through hides whatever
		// spelling stands in it.
		int err = 0;
		variants = List_Case_Variants(name, ".", &err);
		if (err != 0)
			return {name, files::Reason(err)};
	}
	for (const std::string &variant : variants)
		if (Is_File_Or_Link(variant) && unlink(variant.c_str()) != 0 && errno != ENOENT)
			return {variant, files::Reason(errno)};
	return {};
}

} // namespace platform
