// The helper programs beside the suite, one of them holding a file open,
// and what the shared tables ask of this side: how a test waits for a
// child's end, what this process holds open, and what a child still holds.
#pragma once

#include "platform.h"
#include "scratch.h"

#include <sys/types.h>

#include <string>
#include <vector>

// The folder of the suite, as the system resolves it, and the path of a
// helper program there.
std::string Own_Folder();
std::string Helper_Path(const std::string &name);

// A program of the test's own making, started from the working folder as
// kHere + kTool, and the mode that would let it run.
inline constexpr char kHere[] = "./";
inline constexpr char kTool[] = "tool";
inline constexpr testing_support::File_Mode kRunnable = 0755;

// Another process holding a file open for writing, for as long as this lives.
class Holder {
public:
	Holder() = default;
	~Holder() { Stop(); }
	Holder(const Holder &) = delete;
	Holder &operator=(const Holder &) = delete;

	// Returns "" once the holder has the file open, else why it has not.
	// Linux opens nothing for one holder alone: `exclusive` is Windows'.
	std::string Start(const std::string &file, bool exclusive = false);
	void Stop();

private:
	pid_t pid_ = -1;
};

// Waits on the pidfd, as the window does; the limit only keeps a broken
// child from hanging the run.
bool Wait_For_End(const platform::Child &child);

// What this process holds open: each descriptor's number and what it names,
// sorted.
std::vector<std::string> Open_Handles();

// What the child still holds of a program (its pid, pidfd, output, group), named;
// "" where it holds nothing.
std::string Held(const platform::Child &child);

// The number the system knows the child's program by.
long Process_Id(const platform::Child &child);
