// What the window needs from the operating system, kept apart from Qt so it
// can be tested on its own. The window calls all of this from its event loop,
// so nothing here waits for long: the reap after a SIGKILL returns at once,
// and End_Group, which waits out a grace, is for when the loop is over.
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// The files the window works with were named by people used to Windows, who
// type "Test.bgl" for "test.bgl". A name with a '/' is returned unchanged;
// a plain name is returned as written when it exists in the working folder
// and is not a folder, else as the first entry there that equals it without
// regard to ASCII case and is a regular file (or a link to one), else as the
// first entry that equals it at all, else as written. Leftover folders of
// such names must never pass for the file.
std::string Find_Name(const std::string &name);

// Removes every file or symbolic link in the working folder whose name equals
// `name` without regard to ASCII case, so that a stale "OUT.BGL" cannot be
// mistaken for a fresh "out.bgl". A name with a '/' removes just that file.
// Folders are never removed. Failures are not reported: whatever is left is
// found again by Find_Name.
void Delete_All_Cases(const std::string &name);

enum class File_State { missing, folder, read_only, busy, finished };

// Whether a file the assembler writes is done. A folder in its place is
// told apart: it is never done, and never worth reading. `writer_ended` tells that the
// writer was our own child and has ended; then an existing, writable file is
// finished even if something else (a grandchild) still has it open, or the
// file system offers no way to tell.
File_State Probe_File(const std::string &name, bool writer_ended);

// Reads the first line of a log: the bytes before the first carriage return,
// or before a Ctrl-Z or the end of the file, but never more than `limit`
// bytes, whatever the file is (a link to /dev/zero has no end). A line feed
// alone is kept as text. Returns 0, or the errno of the failed open, read or
// close. `line` is set whenever the read succeeded, even if the close then
// failed, and left unchanged otherwise.
int Read_First_Line(const std::string &name, size_t limit, std::string &line);

// Whether two paths name the same file, however each is reached: through
// links (a dangling one too), "." and "..", hard links, or a name that
// differs only in ASCII case, for a file that may not exist yet.
bool Same_File(const std::string &path, const std::string &other);

// The path of the first regular, executable file called `name` in `folders`,
// taken in order, or "" if there is none. An empty folder entry is skipped,
// not taken as the working folder; a name with a '/' is never looked up.
std::string Find_Program(const std::string &name,
			 const std::vector<std::string> &folders);

// The running program's own path, or "" if the system won't say.
std::string Own_Program_Path();

// Where programs are looked for: the folder of the running program first,
// then each non-empty entry of $PATH in order.
std::vector<std::string> Program_Folders();

#ifndef _WIN32
// Each non-empty entry of $PATH in order: where a helper such as wine is
// looked for.
std::vector<std::string> Path_Folders();

// The path of the first regular file (or link to one) in `folders`, taken in
// order, whose name equals `name` without regard to ASCII case; within a
// folder the name as written comes first. Or "" if there is none. For a
// Windows program, which Wine runs: copied from a Windows disk, it has
// whatever case that disk gave it ("SCASM.EXE") and no execute bit. Empty
// folder entries are skipped; a name with a '/' is never looked up.
std::string Find_File_Any_Case(const std::string &name,
			       const std::vector<std::string> &folders);
#endif

struct Child {
#ifdef _WIN32
	// Handles, as void * so that users need not include <windows.h>.
	// Windows' own rules apply there: its file system matches names in any
	// case, so Find_Name returns a name as written; the program search
	// takes the working folder after the program's own one and adds
	// ".exe" to a name without an extension; and Start_Program
	// refuses a batch file (ENOEXEC) and a command line longer than
	// Windows takes (E2BIG) rather than let either change the arguments.
	// A job holds every child and what it starts, whatever Process_Group
	// says; with no signals to ask it by, End_Group ends it as Kill_Group.
	void *process = nullptr; // signalled once the child has ended
	void *job = nullptr;     // holds the child and whatever it starts
	void *output = nullptr;  // what the child wrote to its standard output
#else
	pid_t pid = -1;
	int pidfd = -1;     // readable once the child has ended
	int output_fd = -1; // what the child wrote to its standard output
	pid_t group = -1;   // its own process group, if it was given one
#endif
};

// Whether the child stands for a started program, not yet ended by
// Kill_Child or Kill_Group.
inline bool Has_Process(const Child &child)
{
#ifdef _WIN32
	return child.process != nullptr;
#else
	return child.pid > 0;
#endif
}

// Whether a child shares the window's process group or leads one of its own,
// which then holds whatever it starts in turn.
enum class Process_Group { shared, own };

// Starts `path` with exactly the arguments given, no shell involved, in the
// working folder and environment of the caller, with standard input from
// /dev/null, default signal handling, and no descriptor of ours beyond
// standard error. With `capture_output` its standard output goes to an
// in-memory file that Read_Output reads once the child has ended. Returns 0 or an
// errno (ENOENT, EACCES, ENOEXEC, ...), in which case `child` is untouched.
int Start_Program(const std::string &path, const std::vector<std::string> &args,
		  bool capture_output, Child &child,
		  Process_Group group = Process_Group::shared);

// True once the child has ended, with `status` its exit status, or 128 plus
// the signal that ended it, or -1 if someone else reaped it. Closes the pidfd
// then: stop watching it first. Never waits.
bool Reap_Child(Child &child, int &status);

// Ends the child at once, reaps it, and closes its pidfd and its output.
void Kill_Child(Child &child);

// Sends `signal` to every process of the child's own group; nothing for a
// child without one. An ended child not yet reaped keeps its number from
// being reused, so its group can still be signalled safely.
#ifndef _WIN32
void Signal_Group(const Child &child, int signal);
#endif

// Ends every process of the child's group at once (SIGKILL), then the child
// as Kill_Child does.
void Kill_Group(Child &child);

// Whether any process of the group has not ended yet (one that has ended
// but is not reaped does not count).
#ifndef _WIN32
bool Group_Has_Live_Members(pid_t group);
#endif

// Asks the child's group to end (SIGTERM), waits up to `grace_ms` for all of
// it to end, then ends the group as Kill_Group does. Blocks: for when no
// event loop is left to wait on.
void End_Group(Child &child, int grace_ms);

// What the child wrote to its captured standard output, up to `limit` bytes;
// closes it.
std::string Read_Output(Child &child, size_t limit);

// Puts back the default handling of the signals the window relies on, which
// a parent may have changed for us: with SIGCHLD ignored, the kernel reaps
// our children itself and their exit statuses are lost.
#ifndef _WIN32
void Restore_Signal_Defaults();
#endif

} // namespace platform
