// Loaded into a program under test through LD_PRELOAD (see Run_Options),
// so that the program meets what the machine cannot readily give it, with
// nothing of it changed:
//  FILE_SYSTEM_SHIM_NO_UNNAMED_FILES: every open of an unnamed file
//  (O_TMPFILE) fails with EOPNOTSUPP, as on vfat and many network and FUSE
//  file systems;
//  FILE_SYSTEM_SHIM_STOP_AFTER_RENAME: the program stops (SIGSTOP) as soon
//  as a rename has succeeded, before it does anything else, so that a test
//  can act in that moment.
//  FILE_SYSTEM_SHIM_NO_FLOCK: every flock fails with ENOLCK, as on a file
//  system that offers no such lock (some network ones);
//  FILE_SYSTEM_SHIM_NAMES_TAKEN=N: the first N new names the program asks
//  for alone (O_CREAT | O_EXCL) are made just before it, as by another
//  program between its look and its create, so that its open finds them;
//  FILE_SYSTEM_SHIM_GONE_BEFORE_UNLINK=PATH: an unlink of PATH, as the
//  program spells it, finds it removed just before, as by another program
//  between its look and its removal (ENOENT).
// The fortified inline open() would clash with the one defined here.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool Asked(const char *name)
{
	const char *value = getenv(name);
	return value && *value;
}

bool Refused(int flags)
{
	if ((flags & O_TMPFILE) != O_TMPFILE || !Asked("FILE_SYSTEM_SHIM_NO_UNNAMED_FILES"))
		return false;
	errno = EOPNOTSUPP;
	return true;
}

template <class Function> Function Next(const char *name)
{
	return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// How many more names another program is to take first.
int Names_Left_To_Take()
{
	static int left = [] {
		const char *value = getenv("FILE_SYSTEM_SHIM_NAMES_TAKEN");
		return value ? atoi(value) : 0;
	}();
	return left > 0 ? left-- : 0;
}

int Stop_If_Done(int result)
{
	if (result == 0 && Asked("FILE_SYSTEM_SHIM_STOP_AFTER_RENAME"))
		raise(SIGSTOP);
	return result;
}

// The mode is there only when the flags say so.
mode_t Mode_Of(int flags, va_list args)
{
	return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

// The system's own open or openat, unless refused: lead is the path, or the
// folder and the path.
template <class... Lead> int Open(const char *name, int flags, mode_t mode, Lead... lead)
{
	if (Refused(flags))
		return -1;
	auto open_next = Next<int (*)(Lead..., int, ...)>(name);
	bool alone = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) &&
		     (flags & O_TMPFILE) != O_TMPFILE;
	if (alone && Names_Left_To_Take() > 0) {
		int taken = open_next(lead..., O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(0644));
		if (taken >= 0)
			close(taken);
	}
	return open_next(lead..., flags, mode);
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
	va_list args;
	va_start(args, flags);
	mode_t mode = Mode_Of(flags, args);
	va_end(args);
	return Open("open", flags, mode, path);
}

int openat(int at, const char *path, int flags, ...)
{
	va_list args;
	va_start(args, flags);
	mode_t mode = Mode_Of(flags, args);
	va_end(args);
	return Open("openat", flags, mode, at, path);
}

// The 64 forms are the same calls where files are 64-bit already.
int open64(const char *path, int flags, ...) __attribute__((alias("open")));
int openat64(int at, const char *path, int flags, ...) __attribute__((alias("openat")));

int flock(int fd, int operation)
{
	if (Asked("FILE_SYSTEM_SHIM_NO_FLOCK")) {
		errno = ENOLCK;
		return -1;
	}
	return Next<int (*)(int, int)>("flock")(fd, operation);
}

int unlink(const char *path)
{
	auto unlink_next = Next<int (*)(const char *)>("unlink");
	const char *gone = getenv("FILE_SYSTEM_SHIM_GONE_BEFORE_UNLINK");
	if (gone && std::strcmp(path, gone) == 0)
		unlink_next(path);
	return unlink_next(path);
}

int rename(const char *from, const char *to)
{
	return Stop_If_Done(Next<int (*)(const char *, const char *)>("rename")(from, to));
}

int renameat(int from_at, const char *from, int to_at, const char *to)
{
	return Stop_If_Done(
	    Next<int (*)(int, const char *, int, const char *)>("renameat")(from_at, from, to_at, to));
}

int renameat2(int from_at, const char *from, int to_at, const char *to, unsigned flags)
{
	return Stop_If_Done(Next<int (*)(int, const char *, int, const char *, unsigned)>("renameat2")(
	    from_at, from, to_at, to, flags));
}

} // extern "C"
