// Windows' side of the platform layer. Windows' own rules apply here: its
// file system matches names in any case, so Find_Name returns a name as
// written; the program search takes the working folder after the program's
// own one and adds ".exe" to a name without an extension; and Start_Program
// refuses a batch file (ENOEXEC) and a command line longer than Windows
// takes (E2BIG) rather than let either change the arguments. A job holds
// every child and what it starts, whatever Process_Group says, and ends
// them all when its last handle closes, ours with this program if need be;
// with no signals to ask it by, End_Group ends it as Kill_Group does. A
// child runs in a console of its own, and with Process_Group::own in a
// process group of its own too: a console's Ctrl+C never reaches it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Output_Tail;
// Declared whole in platform.h; named here for the start's friend
// declaration.
enum class Child_Output;
enum class Process_Group;

// What tells a view that a child has ended: a handle that is signalled
// then.
using End_Signal = void *;

// One started program and what it holds of it: the process, the job that
// holds it and whatever it starts, the file its standard output was caught
// in, and what it says as it comes; handles as void * so that users need
// not include <windows.h>. Moved, never copied: one owner ends it.
// Whatever it still holds when it goes is ended and closed as Kill_Group
// does, so that no path leaves a program or a handle behind. Only this
// side's calls change what it holds; anyone may read it.
class Child {
public:
	Child() = default;
	~Child();
	Child(Child &&other) noexcept;
	Child &operator=(Child &&other) noexcept;
	Child(const Child &) = delete;
	Child &operator=(const Child &) = delete;

	// Signalled once the program has ended; nullptr once it is ended or
	// reaped.
	void *Process() const { return process_; }
	// Holds the program and whatever it starts.
	void *Job() const { return job_; }
	// What the program wrote to its standard output (Child_Output::whole),
	// until Read_Output has read it; nullptr otherwise.
	void *Output() const { return output_; }

private:
	friend int Start_Program(const std::string &path, const std::vector<std::string> &args,
				 Child_Output output, Child &child, Process_Group group);
	friend bool Reap_Child(Child &child, int &status);
	friend void Kill_Child(Child &child);
	friend std::string Read_Output(Child &child, size_t limit);
	friend std::string Read_Tail(const Child &child, int wait_ms);

	// The program is gone, and its job with it.
	void Forget_Process();

	void *process_ = nullptr;
	void *job_ = nullptr;
	void *output_ = nullptr;
	// The reader that fills it lives as long.
	std::shared_ptr<Output_Tail> tail_;
};

// The working folder held for one conversion, by a hidden file of its own
// there ("Pemberlin.lock"), made new, opened with no sharing and deleted
// on close, so that the system removes it with the last handle, however the
// program ends. A file or folder of that name that no run holds is the
// user's: it is left as it is, and the run refused. Moved, never copied.
class Folder_Lock {
public:
	Folder_Lock() = default;
	// Takes the handle that holds the lock.
	explicit Folder_Lock(void *file) : file_(file) {}
	~Folder_Lock() { Release(); }
	Folder_Lock(Folder_Lock &&other) noexcept : file_(other.file_) { other.file_ = nullptr; }
	Folder_Lock &operator=(Folder_Lock &&other) noexcept;
	Folder_Lock(const Folder_Lock &) = delete;
	Folder_Lock &operator=(const Folder_Lock &) = delete;

	bool Held() const { return file_ != nullptr; }
	void Release();

private:
	void *file_ = nullptr;
};

// Makes a window program started from a console write there: with no
// standard output or error of its own, it joins its parent's console and
// writes to it, and Ctrl+C there reaches it; a program started from
// Explorer has no console to join. (A Linux program has its parent's
// terminal already.)
void Join_Parent_Console();

} // namespace platform
