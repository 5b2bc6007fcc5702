#include "output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace corvane {

namespace {

// As many links as the kernel itself follows before it calls it a loop.
constexpr int kMaxLinks = 40;
constexpr char kTempPrefix[] = ".Corvane-";

// The named temporary file that a signal must remove, if there is one.
// Changed only with the signals blocked, so the handler never sees half.
int temp_folder = -1;
char temp_name[32];
volatile sig_atomic_t have_temp = 0;

const int kCaught[] = {SIGTERM, SIGINT, SIGHUP};

void Remove_Temp_And_Die(int sig)
{
	if (have_temp)
		unlinkat(temp_folder, temp_name, 0);
	// Ends by the same signal, so the parent sees the signal's status.
	signal(sig, SIG_DFL);
	raise(sig);
}

void Block_Signals(bool block)
{
	sigset_t set;
	sigemptyset(&set);
	for (int sig : kCaught)
		sigaddset(&set, sig);
	sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void Remember_Temp(const Output &out)
{
	temp_folder = out.folder;
	std::memcpy(temp_name, out.temp_name, sizeof temp_name);
	have_temp = 1;
}

void Forget_Temp() { have_temp = 0; }

// The folder part opened, and the last name. The folder is opened for
// reading where it can be, so that it can be synced after the rename.
int Open_Folder_Of(int at, const std::string &path, int &folder, std::string &name)
{
	std::string::size_type slash = path.rfind('/');
	std::string part = slash == std::string::npos ? "."
			   : slash == 0			  ? "/"
							  : path.substr(0, slash);
	name = slash == std::string::npos ? path : path.substr(slash + 1);
	folder = openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (folder < 0 && errno == EACCES)
		folder = openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
	return folder < 0 ? errno : 0;
}

int Read_Link(int folder, const std::string &name, off_t size, std::string &target)
{
	target.resize(size_t(size) + 1);
	ssize_t n = readlinkat(folder, name.c_str(), target.data(), target.size());
	if (n < 0)
		return errno;
	// Grown since it was measured: someone is changing it under us.
	if (size_t(n) == target.size())
		return ELOOP;
	target.resize(size_t(n));
	return 0;
}

// One step along the path: the node at path, relative to at.
int Look_At(int at, const std::string &path, Output_Node &node)
{
	// As open() has it: an empty path names nothing.
	if (path.empty())
		return ENOENT;
	int err = Open_Folder_Of(at, path, node.folder, node.name);
	if (err)
		return err;
	// A path ending in a slash names a folder.
	if (node.name.empty())
		return EISDIR;
	if (fstatat(node.folder, node.name.c_str(), &node.st, AT_SYMLINK_NOFOLLOW) != 0) {
		node.exists = false;
		return errno == ENOENT ? 0 : errno;
	}
	node.exists = true;
	// A link to a FIFO or a device is left to the kernel to follow: some,
	// such as /dev/stdout, lead through /proc to nodes that no path names.
	struct stat target;
	if (S_ISLNK(node.st.st_mode) && fstatat(node.folder, node.name.c_str(), &target, 0) == 0 &&
	    !S_ISREG(target.st_mode))
		node.st = target;
	return S_ISDIR(node.st.st_mode) ? EISDIR : 0;
}

void Close_Folder(Output_Node &node)
{
	if (node.folder >= 0)
		close(node.folder);
	node.folder = -1;
}

void Make_Temp_Name(char (&name)[32])
{
	static const char letters[] =
	    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
	static uint64_t counter;
	unsigned char random[8];
	// Only uniqueness matters, and O_EXCL or EEXIST guards it.
	if (getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
		uint64_t v = uint64_t(getpid()) << 20 ^ ++counter;
		std::memcpy(random, &v, sizeof random);
	}
	char *p = name + std::snprintf(name, sizeof name, "%s", kTempPrefix);
	for (unsigned char c : random)
		*p++ = letters[c % (sizeof letters - 1)];
	*p = '\0';
}

mode_t Plain_Create_Mode()
{
	mode_t mask = umask(0);
	umask(mask);
	return 0666 & ~mask;
}

// The replacement takes over the replaced file's owner, group and mode as
// far as the process may set them. Where the owner cannot be kept, the
// set-ID bits would hand the file's powers to the wrong user: dropped.
int Copy_Attributes(Output &out, const Output_Node &node)
{
	out.mode = Plain_Create_Mode();
	if (!node.exists)
		return fchmod(out.file, out.mode) == 0 ? 0 : errno;
	out.mode = node.st.st_mode & 07777;
	struct stat mine;
	if (fstat(out.file, &mine) != 0)
		return errno;
	if ((mine.st_uid != node.st.st_uid || mine.st_gid != node.st.st_gid) &&
	    fchown(out.file, node.st.st_uid, node.st.st_gid) != 0) {
		// A member of the file's group may still keep the group.
		fchown(out.file, uid_t(-1), node.st.st_gid);
		out.mode &= ~mode_t(S_ISUID | S_ISGID);
	}
	return fchmod(out.file, out.mode) == 0 ? 0 : errno;
}

bool Lacks_Unnamed_Files(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

bool Folder_Refuses(int err) { return err == EACCES || err == EPERM; }

// Tries fresh names until make finds one free. The name is remembered with
// the signals blocked, so that a signal finds every name that was made.
template <class Make> int Make_Named(Output &out, Make make)
{
	for (int tries = 0; tries < 100; tries++) {
		Make_Temp_Name(out.temp_name);
		Block_Signals(true);
		int err = make() ? 0 : errno;
		if (err == 0) {
			out.named = true;
			Remember_Temp(out);
		}
		Block_Signals(false);
		if (err != EEXIST)
			return err;
	}
	return EEXIST;
}

// Where the file system has no unnamed files: a named one, removed again
// by any failure and by the signals caught.
int Create_Named_Temp(Output &out)
{
	return Make_Named(out, [&] {
		out.file = openat(out.folder, out.temp_name,
				O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
		return out.file >= 0;
	});
}

// Nothing of it has a name until it is whole, so even a SIGKILL or a power
// cut leaves nothing behind.
int Create_Temp(Output &out)
{
	// An unnamed file is given its name through /proc.
	if (access("/proc/self/fd", X_OK) != 0)
		return Create_Named_Temp(out);
	out.file = openat(out.folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
	if (out.file >= 0)
		return 0;
	if (!Lacks_Unnamed_Files(errno))
		return errno;
	return Create_Named_Temp(out);
}

int Open_Direct(Output &out)
{
	out.way = Output_Way::direct;
	// Blocks, as a plain write would, until a FIFO has a reader. No
	// O_TRUNC: it means nothing to such nodes, and would cut a regular
	// file swapped in meanwhile.
	out.file = openat(out.folder, out.name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
	return out.file < 0 ? errno : 0;
}

int Open_In_Place(Output &out)
{
	out.way = Output_Way::in_place;
	out.file = openat(out.folder, out.name.c_str(),
			O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
	return out.file < 0 ? errno : 0;
}

int Open_Replacement(const Output_Node &node, bool is_input, Output &out)
{
	out.way = Output_Way::replace;
	int err = Create_Temp(out);
	if (err == 0)
		return Copy_Attributes(out, node);
	// Rewriting the input in place would cut it before it is read.
	if (node.exists && !is_input && Folder_Refuses(err))
		return Open_In_Place(out);
	return err;
}

// Once the file is whole and synced, a name for it.
int Link_Temp(Output &out)
{
	char fd_path[32];
	std::snprintf(fd_path, sizeof fd_path, "/proc/self/fd/%d", out.file);
	return Make_Named(out, [&] {
		return linkat(AT_FDCWD, fd_path, out.folder, out.temp_name, AT_SYMLINK_FOLLOW) == 0;
	});
}

// Readers see the earlier file or the new one, never a part. The name is
// forgotten with the signals blocked, so that a signal never removes the
// output in its place.
int Rename_Temp(Output &out)
{
	Block_Signals(true);
	int err = renameat(out.folder, out.temp_name, out.folder, out.name.c_str()) == 0 ? 0 : errno;
	if (err == 0) {
		out.named = false;
		Forget_Temp();
	}
	Block_Signals(false);
	return err;
}

void Remove_Temp(Output &out)
{
	Block_Signals(true);
	unlinkat(out.folder, out.temp_name, 0);
	out.named = false;
	Forget_Temp();
	Block_Signals(false);
}

// FIFOs and devices have nothing to sync and say so.
int Sync_Output(int fd)
{
	if (fsync(fd) == 0 || errno == EINVAL || errno == EROFS)
		return 0;
	return errno;
}

File_Id Id_Of(const struct stat &st)
{
	return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

} // namespace

void Set_Up_Signals()
{
	signal(SIGPIPE, SIG_IGN);
	signal(SIGXFSZ, SIG_IGN);
	for (int sig : kCaught) {
		struct sigaction old;
		// One that was ignored when we were started stays ignored.
		if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
			continue;
		struct sigaction sa {};
		sa.sa_handler = Remove_Temp_And_Die;
		sigemptyset(&sa.sa_mask);
		sigaction(sig, &sa, nullptr);
	}
}

files::Error Open_Input(const char *path, Input &in)
{
	// Not blocking, so that a FIFO given by mistake cannot hang the open.
	in.file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (in.file < 0)
		return errno;
	struct stat st;
	// Only a regular file opens as a file where these names come from.
	if (fstat(in.file, &st) != 0 || !S_ISREG(st.st_mode)) {
		Close_Input(in);
		return EINVAL;
	}
	in.size = st.st_size;
	in.id = Id_Of(st);
	return 0;
}

void Close_Input(Input &in)
{
	if (in.file >= 0)
		close(in.file);
	in.file = -1;
}

// Links are followed here rather than by the kernel, so that a dangling
// one leads to the name its target is to have, and the folder of the node
// that is finally written is at hand for its temporary file.
int Find_Output(const char *path, Output_Node &node)
{
	std::string target = path;
	int at = AT_FDCWD;
	for (int links = 0;; links++) {
		int err = Look_At(at, target, node);
		if (at != AT_FDCWD)
			close(at);
		if (err == 0 && node.exists && S_ISLNK(node.st.st_mode)) {
			if (links == kMaxLinks)
				err = ELOOP;
			else
				err = Read_Link(node.folder, node.name, node.st.st_size, target);
			if (err == 0) {
				at = node.folder;
				node.folder = -1;
				continue;
			}
		}
		if (err != 0)
			Close_Folder(node);
		else if (node.exists)
			node.id = Id_Of(node.st);
		return err;
	}
}

int Open_Output(Output_Node &node, bool is_input, Output &out)
{
	out.folder = node.folder;
	out.name = node.name;
	node.folder = -1;
	if (node.exists && !S_ISREG(node.st.st_mode))
		return Open_Direct(out);
	// What a plain write would be refused, the replacement is refused too.
	if (node.exists && faccessat(out.folder, out.name.c_str(), W_OK, AT_EACCESS) != 0)
		return errno;
	return Open_Replacement(node, is_input, out);
}

int Finish_Output(Output &out)
{
	bool replace = out.way == Output_Way::replace;
	int err = 0;
	if (replace && fchmod(out.file, out.mode) != 0)
		err = errno;
	if (err == 0)
		err = Sync_Output(out.file);
	// An unnamed file can only be named while it is open.
	if (err == 0 && replace && !out.named)
		err = Link_Temp(out);
	// A failed close is a failed write.
	if (close(out.file) != 0 && err == 0)
		err = errno;
	out.file = -1;
	if (err == 0 && replace)
		err = Rename_Temp(out);
	if (err != 0) {
		Discard_Output(out);
		return err;
	}
	// Only makes the new name survive a crash: the output is in place
	// whatever this says.
	fsync(out.folder);
	close(out.folder);
	out.folder = -1;
	return 0;
}

void Discard_Output(Output &out)
{
	if (out.file >= 0)
		close(out.file);
	out.file = -1;
	if (out.named)
		Remove_Temp(out);
	if (out.folder >= 0)
		close(out.folder);
	out.folder = -1;
}

} // namespace corvane
