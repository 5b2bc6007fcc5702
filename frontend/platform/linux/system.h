// Linux's side of the platform layer. Its sources rely on calls that only
// Linux has, so this side builds on no other POSIX system: pidfd_open (a
// child's end as a descriptor to watch), memfd_create (a child's captured
// output), /proc (the running program's path, the members of a process
// group) and F_SETLEASE (whether anyone else has a file open).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class Output_Tail;
// Declared whole in platform.h; named here for the start's friend
// declaration.
enum class Child_Output;
enum class Process_Group;

// What tells a view that a child has ended: a descriptor that turns
// readable then.
using End_Signal = int;

// One started program and what it holds of it: its number, a pidfd of it,
// the file its standard output was caught in, the process group it leads,
// and what it says as it comes. Moved, never copied: one owner ends it.
// Whatever it still holds when it goes is ended and closed as Kill_Group
// does, so that no path leaves a program or a descriptor behind. Only this
// side's calls change what it holds; anyone may read it.
class Child {
public:
	Child() = default;
	~Child();
	Child(Child &&other) noexcept;
	Child &operator=(Child &&other) noexcept;
	Child(const Child &) = delete;
	Child &operator=(const Child &) = delete;

	// The program's number, or -1 once it is ended or reaped.
	pid_t Pid() const { return pid_; }
	// Readable once the program has ended; -1 with no program.
	int Pidfd() const { return pidfd_; }
	// What the program wrote to its standard output (Child_Output::whole),
	// until Read_Output has read it; -1 otherwise.
	int Output_Fd() const { return output_fd_; }
	// The process group it leads (Process_Group::own), or -1.
	pid_t Group() const { return group_; }

private:
	friend int Start_Program(const std::string &path, const std::vector<std::string> &args,
				 Child_Output output, Child &child, Process_Group group);
	friend bool Reap_Child(Child &child, int &status);
	friend void Kill_Child(Child &child);
	friend std::string Read_Output(Child &child, size_t limit);
	friend std::string Read_Tail(const Child &child, int wait_ms);

	// The program is gone: its number and pidfd with it.
	void Forget_Process();

	pid_t pid_ = -1;
	int pidfd_ = -1;
	int output_fd_ = -1;
	pid_t group_ = -1;
	// The reader that fills it lives as long.
	std::shared_ptr<Output_Tail> tail_;
};

// The working folder held for one conversion, by flock on the folder
// itself, which goes with the last descriptor however the program ends;
// and, where the folder takes one, by a POSIX record lock on a file there,
// "Pemberlin.lock", which is what a Pemberlin.exe under Wine locks (Wine
// makes a Windows byte-range lock one), so that the two take turns. The
// file is removed as the lock is released; one that a killed run left is
// known by what it holds, and taken over. Moved, never copied.
class Folder_Lock {
public:
	Folder_Lock() = default;
	// Takes a descriptor of the folder that holds the lock, and of the
	// file locked there, or -1.
	Folder_Lock(int folder, int file) : folder_(folder), file_(file) {}
	~Folder_Lock() { Release(); }
	Folder_Lock(Folder_Lock &&other) noexcept
		: folder_(std::exchange(other.folder_, -1)), file_(std::exchange(other.file_, -1))
	{
	}
	Folder_Lock &operator=(Folder_Lock &&other) noexcept;
	Folder_Lock(const Folder_Lock &) = delete;
	Folder_Lock &operator=(const Folder_Lock &) = delete;

	bool Held() const { return folder_ >= 0; }
	void Release();

private:
	int folder_ = -1;
	int file_ = -1;
};

// Sends `signal` to every process of the child's own group; nothing for a
// child without one.
void Signal_Group(const Child &child, int signal);

// Whether any process of the group has not ended yet (one that has ended
// but is not reaped does not count).
bool Group_Has_Live_Members(pid_t group);

// Puts back the default handling of the signals the window relies on, which
// a parent may have changed for us: with SIGCHLD ignored, the kernel reaps
// our children itself and their exit statuses are lost.
void Restore_Signal_Defaults();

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

// The prefix of the install that holds a program at `program_path`, which
// an install puts in PREFIX/bin: its folder's parent, with every link
// followed; "" where that cannot be told.
std::string Install_Prefix(const std::string &program_path);

// The window program runs in the place of the Pemberlin the user started,
// which became it: from now on Own_Program_Path gives that program's path,
// and what is looked for beside the program or in its install is looked
// for from there.
void Stand_In_For(const std::string &program_path);

} // namespace platform
