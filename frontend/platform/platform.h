// What Pemberlin's views and its sequence need from the operating system,
// kept apart from any toolkit so it can be tested on its own: everything
// the shared code calls, declared here once, with one definition per system
// (linux/ and win32/). What only one system has, and only that system's own
// code calls, is declared in its own system.h; the rest of each side folder
// is its own. The windows call this from their event loops, so only three
// calls here wait for long: End_Group, which waits out a grace, and
// Wait_For_Child, both for when the loop is over, and Wait_For_Event,
// which is the loop of the view that has no window. Everything else returns
// at once or nearly: the reap after a forced end, say.
//
// Each side's system.h defines three types, in this shape:
//
// - Child: one started program and what the side holds of it (Linux: its
//   number, a pidfd, the file its output was caught in, its group; Windows:
//   the process, its job, that file), and what it says as it comes, for
//   Read_Tail. Made empty; filled by Start_Program alone. Moved, never
//   copied: one owner, who ends it. Whatever it still holds when it goes,
//   or when another is moved onto it, is ended and closed as Kill_Group
//   does. Its fields are private: shared code makes, moves and drops it and
//   hands it to the calls below, and uses nothing of it besides; what a
//   side's tests look at (Pid(), Group(), Process(), ...) it reads through
//   accessors, and only the side's own calls, its friends, change it.
// - Folder_Lock: the working folder held for one run (Lock_Working_Folder).
//   Made unheld; moved, never copied: one owner. It lets go of the folder
//   when it goes, and however the program ends. Shared code uses Held()
//   and Release().
// - End_Signal: what a view's event loop waits on for a child's end (Linux:
//   a descriptor that turns readable, for poll or a socket notifier;
//   Windows: a handle that is signalled). A plain value, copied freely; the
//   Child it came from owns and closes it.
#pragma once

#include PLATFORM_SYSTEM_HEADER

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

// What a removal left behind: the entry it could not remove (or the folder
// it could not look through) and the system's words for why, with no full
// stop; `name` is "" when nothing is left.
struct Removal {
	std::string name;
	std::string reason;
	bool Left() const { return !name.empty(); }
};

// Removes every file or symbolic link in the working folder whose name equals
// `name` without regard to ASCII case, so that a stale "OUT.BGL" cannot be
// mistaken for a fresh "out.bgl"; a read-only one too, as the run's own. A
// name with a '/' removes just that file. Folders are never removed, and
// never reported: nothing takes one for the file. What could not be
// removed for any reason but that it is gone already is returned, the
// first of them: left there, it would be taken for what the assembler
// writes.
Removal Delete_All_Cases(const std::string &name);

enum class File_State { missing, folder, read_only, busy, finished };

// Whether a file the assembler writes is done. A folder in its place is
// told apart: it is never done, and never worth reading. `writer_ended` tells that the
// writer was our own child and has ended; then an existing, writable file is
// finished even if something else (a grandchild) still has it open, or the
// file system offers no way to tell.
File_State Probe_File(const std::string &name, bool writer_ended);

// Reads the first `count` lines of a log. A line ends at a carriage return
// (with the line feed after it, if any); a line feed alone is kept as text.
// Nothing past a Ctrl-Z or the end of the file is read, and never more than
// `limit` bytes, whatever the file is (a link to /dev/zero has no end); a
// UTF-8 character that the limit cuts is left out whole. Returns 0, or the
// errno of the failed open, read or close. `lines` is set whenever the read
// succeeded, even if the close then failed, and left unchanged otherwise.
int Read_First_Lines(const std::string &name, size_t limit, size_t count,
		     std::vector<std::string> &lines);

// One conversion at a time in a folder: two runs there would delete and
// write each other's Test.bgl. The lock is held by the Folder_Lock that
// system.h defines for each side, until it is released or goes, however
// the program ends. It never takes, changes or removes a user's file.
enum class Lock_Result {
	taken,
	// Another run, in this program or another, holds the folder.
	busy,
	// The file system offers no such lock: the run goes on without, and
	// says so where it can.
	unsupported,
	// The folder cannot be locked by this user (Linux: one that may be
	// written but not read), or something of the user's stands where the
	// lock would be (Windows): `reason` says which, and the run is refused.
	refused,
};

// What "Pemberlin.lock", the file both systems lock the folder by, holds
// while a run holds it: how one that a killed run left is told from a
// user's file of that name.
inline constexpr char kLockMark[] = "Pemberlin holds this folder while it converts.\r\n";

// Tries once to lock the working folder, never waiting; `lock` holds it
// when it is taken. `reason` is set for Lock_Result::refused and
// Lock_Result::unsupported: the system's words, no full stop.
Lock_Result Lock_Working_Folder(Folder_Lock &lock, std::string &reason);
inline Lock_Result Lock_Working_Folder(Folder_Lock &lock)
{
	std::string reason;
	return Lock_Working_Folder(lock, reason);
}

// Whether a path stands for an open file of whichever program opens it
// (Linux: /dev/stdout, /dev/fd/N, /proc/self/fd/N, anything that leads
// into /proc), so that the converter would write to a stream of its own
// rather than to one of Pemberlin's. Never on Windows.
bool Names_Own_Stream(const std::string &path);

// Whether two paths name the same file, however each is reached: through
// links (a dangling one too), "." and "..", hard links, or a name that
// differs only in ASCII case, for a file that may not exist yet.
bool Same_File(const std::string &path, const std::string &other);

// The path of the first regular, executable file called `name` in `folders`,
// taken in order, or "" if there is none. An empty or relative folder entry
// ("", ".", "bin") is skipped, never taken against the working folder,
// where anyone who may write there could have put a program of that name;
// a name with a '/' is never looked up.
std::string Find_Program(const std::string &name,
			 const std::vector<std::string> &folders);

// The running program's own path, or "" if the system won't say.
std::string Own_Program_Path();

// Where programs are looked for: the folder of the running program first,
// then each entry of $PATH in order that names a folder from the root.
std::vector<std::string> Program_Folders();

// Whether the program search takes the working folder too, after the
// program's own folder, as Windows' own search does.
bool Searches_Working_Folder();

// A program of another system that this one runs through a host program:
// on Linux a Windows program, "<name>.exe" in any case of its name, found
// where Program_Folders looks, and Wine on the PATH to run it. `file` is ""
// where there is none, which is always so on a system that runs such a
// program itself; `host` is "" where the host is missing.
struct Hosted_Program {
	std::string file;
	std::string host;
};
Hosted_Program Find_Hosted_Program(const std::string &name);

// The working folder as a full path, or "" if the system won't say.
std::string Working_Folder();

// Whether `path` names a regular file, or a link to one.
bool Is_Regular_File(const std::string &path);

// What stands under the template's name in the working folder, told apart
// so that a run refused for it can say what is wrong.
enum class Template_State {
	// A regular file, or a link to one, that opens for reading.
	usable,
	missing,
	// A folder, a FIFO, a device or a socket.
	not_regular,
	// A symbolic link whose target is missing, or a loop of links.
	dangling_link,
	// There, but it does not open for reading: `reason` says why.
	unreadable,
	// The working folder was removed while the program worked in it.
	folder_gone,
};

struct Template_Check {
	Template_State state = Template_State::usable;
	// The system's words for why it is unreadable, with no full stop.
	std::string reason;
};

// Looks at `name` in the working folder. Never waits: its kind is told
// before anything opens it, and the open that tells whether it can be read
// waits for no writer, should a FIFO have taken its place meanwhile. What
// it opens it closes.
Template_Check Check_Template(const std::string &name);

// Where an install puts the template beside a program installed at
// `program_path`: on Linux share/pemberlin/Data.dat under the install's
// prefix, on Windows Data.dat beside the program. "" where there is no such
// regular file.
std::string Find_Installed_Template(const std::string &program_path);

// The characters that end a folder's name in a path: "/" on Linux, either
// "\\" or "/" on Windows.
extern const char kPathSeparators[];

// Whether a child shares the window's process group or leads one of its own,
// which then holds whatever it starts in turn.
enum class Process_Group { shared, own };

// Where a child's standard output (and error) goes.
enum class Child_Output {
	// The window's own.
	inherited,
	// Standard output into an in-memory file that Read_Output reads once
	// the child has ended; standard error the window's.
	whole,
	// Both into a pipe read as it comes, on a thread of its own, so that
	// a full pipe never stops the child; only the last kTailLimit bytes
	// are kept, for Read_Tail.
	tail,
};
constexpr size_t kTailLimit = 65536;

// Any thread may start a child, and the child outlives that thread: it is
// the program's, ended with the program alone. A start returns once the
// child runs its program, or has failed to (Linux: until its exec the child
// runs in the program's memory, while the thread that starts it waits); the
// program's other threads run on meanwhile, and a start of theirs waits its
// turn. A start that cannot be guarded (Linux: the guard holds as many
// children as it can, EAGAIN) fails rather than run unguarded.
//
// Starts `path` with exactly the arguments given, no shell involved, in the
// working folder and environment of the caller, with an empty standard
// input, the system's default handling of signals and console events,
// nothing of ours open in it beyond its standard streams, and its output
// where `output` says. Nothing started here outlives this program, however
// it ends: what it has not ended or reaped itself by then is ended with it,
// the child's own group too. Returns 0 with `child` holding the program
// (and ending what it held before, as Kill_Group does), or an errno
// (ENOENT, EACCES, ENOEXEC, ...) with `child` untouched and nothing left
// running or open.
int Start_Program(const std::string &path, const std::vector<std::string> &args,
		  Child_Output output, Child &child,
		  Process_Group group = Process_Group::shared);

// Whether the child stands for a started program, not yet reaped or
// ended by Kill_Child or Kill_Group.
bool Has_Process(const Child &child);

// What a view's event loop waits on to learn that the child has ended
// (End_Signal, in the side's system.h); reaping is still Reap_Child's.
End_Signal End_Signal_Of(const Child &child);

// Waits up to `timeout_ms` for the child to end, without reaping it; true
// once it has. Blocks: for when no event loop is left to wait on.
bool Wait_For_Child(const Child &child, int timeout_ms);

// True once the child has ended, with `status` its exit status (on Linux
// 128 plus the signal that ended it, if one did), or -1 if someone else
// reaped it. What End_Signal_Of gave is closed then: stop watching it
// first. Never waits.
bool Reap_Child(Child &child, int &status);

// Ends the child at once, reaps it, and closes all it holds: for a child
// that has no group of its own, or that left none behind (the converter).
void Kill_Child(Child &child);

// Asks every process of the child's own group to end, so that it may tidy
// up first, and returns true; false where the system has no way to ask a
// program, and the caller ends it outright. A child that has ended but is
// not reaped yet keeps its group safe to ask.
bool Ask_Group_To_End(const Child &child);

// Ends every process of the child's group at once, with no chance to tidy
// up, then the child as Kill_Child does.
void Kill_Group(Child &child);

// Asks the child's group to end as Ask_Group_To_End does, waits up to
// `grace_ms` for all of it to end, then ends the group as Kill_Group does.
// Blocks: for when no event loop is left to wait on.
void End_Group(Child &child, int grace_ms);

// What the child wrote to its captured standard output, up to `limit` bytes;
// closes it.
std::string Read_Output(Child &child, size_t limit);

// The last of what a child started with Child_Output::tail wrote, once all
// its writers are gone or `wait_ms` has passed; "" for any other child.
std::string Read_Tail(const Child &child, int wait_ms);

// How a child that has ended did so, without reaping it, in the system's
// own terms: "exit status 3", "signal 9 (Killed)", "exit status
// 0xC0000005"; "" while it runs.
std::string Describe_End(const Child &child);

// For a program that runs the sequence without a window, and so with no
// event loop of a toolkit to wait in.

// Holds back, from now on, the interrupts that ask a program without a
// window to end (Linux: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
// SIGALRM and the other signals sent to end a program; Windows: Ctrl+C,
// Ctrl+Break and the closing of its console), so that Wait_For_Event
// reports them and the program ends only once it has ended its children.
// Puts back, too, the defaults it relies on, whatever its parent set: on
// Linux SIGCHLD's, and SIGPIPE ignored, so that a write to a closed pipe
// fails rather than ends the program mid-run; on Windows Ctrl+C's. Call it
// before any thread is started; a second call does nothing. Returns 0 or an
// errno.
int Hold_Interrupts();

// What ended a wait: a child's end (`child` its place in the list of what
// tells the ends), an
// interrupt held back (`interrupt` which: the signal on Linux, the console
// event on Windows), or the time running out.
struct Event {
	enum class Kind { child_ended, interrupt, timeout } kind = Kind::timeout;
	size_t child = 0;
	int interrupt = 0;
};

// Waits until one of the children whose End_Signal_Of is in `ends` has
// ended, an interrupt comes, or `timeout_ms` has passed (-1: no limit),
// whichever is first, without using the processor meanwhile; reaps
// nothing. The end of a child without a process is passed over. An
// interrupt that came before the call is reported at once.
Event Wait_For_Event(const std::vector<End_Signal> &ends, int timeout_ms);

// Ends the program as the interrupt would have, had it not been held back:
// on Linux by that signal, so that its parent sees 128 + N; on Windows with
// STATUS_CONTROL_C_EXIT, as Ctrl+C ends a console program there.
[[noreturn]] void End_By_Interrupt(int interrupt);

// 32 or 64 for a Windows program of that many bits (the machine its PE
// header names), 0 for any other file.
int Windows_Program_Bits(const std::string &path);

} // namespace platform
