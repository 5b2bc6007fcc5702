#include "platform.h"

#include "descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

const char kPathSeparators[] = "/";

namespace {

// Linux gives up on a chain of links after 40 as well.
constexpr int kMostLinks = 40;

char Fold_Case(char c)
{
	return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Same_Without_Case(const std::string &a, const std::string &b)
{
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); ++i)
		if (Fold_Case(a[i]) != Fold_Case(b[i]))
			return false;
	return true;
}

std::string Real_Path(const std::string &path)
{
	char real[PATH_MAX];
	return realpath(path.c_str(), real) == nullptr ? "" : real;
}

std::string Read_Link(const std::string &path)
{
	std::string target(PATH_MAX, '\0');
	ssize_t got = readlink(path.c_str(), target.data(), target.size());
	if (got < 0)
		return "";
	target.resize(static_cast<size_t>(got));
	return target;
}

bool Is_In_Proc(const std::string &folder)
{
	return folder == "/proc" || folder.rfind("/proc/", 0) == 0;
}

// The folder and name the path leads to, with every link followed and "."
// and ".." gone, whether or not the name exists yet. False where it cannot
// be told: a folder on the way is missing, or the links loop. `via_proc`
// tells whether any folder on the way lay in /proc.
bool Resolve(std::string path, std::string &folder, std::string &name, bool *via_proc = nullptr)
{
	for (int links = 0; links <= kMostLinks; ++links) {
		size_t slash = path.rfind('/');
		std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
		if (last.empty() || last == "." || last == "..")
			return false; // a folder, never a file's name
		std::string up = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
		folder = Real_Path(up);
		if (folder.empty())
			return false;
		if (via_proc && Is_In_Proc(folder))
			*via_proc = true;
		name = last;
		std::string full = (folder == "/" ? "" : folder) + "/" + name;
		struct stat info;
		if (lstat(full.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
			return true;
		std::string target = Read_Link(full);
		if (target.empty())
			return false;
		path = target[0] == '/' ? target : (folder == "/" ? "" : folder) + "/" + target;
	}
	return false;
}

bool Same_Node(const std::string &a, const std::string &b)
{
	struct stat one, two;
	return stat(a.c_str(), &one) == 0 && stat(b.c_str(), &two) == 0 &&
	       one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

// A removed folder has no name left for getcwd to give, and no links.
bool Is_Working_Folder_Gone()
{
	struct stat info;
	if (stat(".", &info) == 0 && info.st_nlink == 0)
		return true;
	std::string folder(PATH_MAX, '\0');
	return getcwd(folder.data(), folder.size()) == nullptr && errno == ENOENT;
}

bool Is_Link(const std::string &path)
{
	struct stat info;
	return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Why a look at the template through its links failed with `err`.
Template_Check Explain_Failed_Look(const std::string &name, int err)
{
	if (err != ENOENT && err != ENOTDIR && err != ELOOP)
		return {Template_State::unreadable, std::strerror(err)};
	if (Is_Link(name))
		return {Template_State::dangling_link, ""};
	return {Template_State::missing, ""};
}

// Whether the template opens for reading. A FIFO may have taken its place
// since its kind was told: the open waits for no writer, and the kind of
// what it opened is told again.
Template_Check Check_Opens(const std::string &name)
{
	int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
		return {Template_State::unreadable, std::strerror(errno)};
	Template_Check check;
	struct stat info;
	if (fstat(fd, &info) != 0)
		check = {Template_State::unreadable, std::strerror(errno)};
	else if (!S_ISREG(info.st_mode))
		check = {Template_State::not_regular, ""};
	if (int err = Close_Descriptor(fd); err != 0 && check.state == Template_State::usable)
		check = {Template_State::unreadable, std::strerror(err)};
	return check;
}

} // namespace

bool Same_File(const std::string &path, const std::string &other)
{
	if (path.empty() || other.empty())
		return false;
	if (Same_Node(path, other))
		return true;
	std::string folder, name, other_folder, other_name;
	// A folder may be reached by more than one spelling (a bind mount of
	// it, say): it is the same folder by its identity.
	return Resolve(path, folder, name) && Resolve(other, other_folder, other_name) &&
	       Same_Without_Case(name, other_name) && Same_Node(folder, other_folder);
}

bool Names_Own_Stream(const std::string &path)
{
	// /proc/self, and /dev/fd and /dev/stdout through it, mean the
	// process that opens them.
	std::string folder, name;
	bool via_proc = false;
	Resolve(path, folder, name, &via_proc);
	return via_proc;
}

std::string Working_Folder()
{
	std::string folder(PATH_MAX, '\0');
	if (getcwd(folder.data(), folder.size()) == nullptr)
		return "";
	folder.resize(folder.find('\0'));
	return folder;
}

bool Is_Regular_File(const std::string &path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Template_Check Check_Template(const std::string &name)
{
	if (Is_Working_Folder_Gone())
		return {Template_State::folder_gone, ""};
	// Its kind first: opening a device or a FIFO may act on it.
	struct stat info;
	if (stat(name.c_str(), &info) != 0)
		return Explain_Failed_Look(name, errno);
	if (!S_ISREG(info.st_mode))
		return {Template_State::not_regular, ""};
	return Check_Opens(name);
}

// An install puts the program in PREFIX/bin and the template in
// PREFIX/share/pemberlin.
std::string Install_Prefix(const std::string &program_path)
{
	size_t slash = program_path.rfind('/');
	if (slash == std::string::npos)
		return "";
	return Real_Path(program_path.substr(0, slash) + "/..");
}

std::string Find_Installed_Template(const std::string &program_path)
{
	std::string prefix = Install_Prefix(program_path);
	if (prefix.empty())
		return "";
	std::string path = (prefix == "/" ? "" : prefix) + "/share/pemberlin/Data.dat";
	return Is_Regular_File(path) ? path : "";
}

} // namespace platform
