// Test helpers: a scratch folder per test, whole-file reads and writes,
// and a way to run a built program in a folder and capture what it prints.
// Starting programs differs by system: linux/ and win32/ each have theirs.
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

using Bytes = std::vector<unsigned char>;

// Creates a fresh folder under the system's temporary folder, its name
// beginning with `prefix` (UTF-8), and removes it with everything in it
// when it goes.
class Scratch_Folder {
public:
	explicit Scratch_Folder(std::string_view prefix = "corvane-test-");
	~Scratch_Folder();
	Scratch_Folder(const Scratch_Folder &) = delete;
	Scratch_Folder &operator=(const Scratch_Folder &) = delete;

	const std::filesystem::path &path() const { return path_; }
	std::filesystem::path operator/(const std::string &name) const { return path_ / name; }
	// Names of every entry, sorted, in UTF-8.
	std::vector<std::string> entries() const;

private:
	std::filesystem::path path_;
};

// Paths to and from UTF-8 on every system: a plain string would go through
// the code page on Windows.
std::filesystem::path Utf8_Path(std::string_view utf8);
std::string Utf8_Of(const std::filesystem::path &path);

// A path the build named in a suite's definitions (UTF-8, like every path
// the build writes) as a path of this system. A cross-build names its
// folders without a drive: on Windows they are on the drive the suite
// started on, whichever folder a test has moved to since.
std::filesystem::path Built_Path(std::string_view utf8);

// The folder the running test program stands in, as the system names it
// (UTF-8): where a program run in the test's own process looks first.
std::string Own_Program_Folder();

// What a test may ask of a file it makes: its mode bits on POSIX, its
// attributes on Windows.
#ifdef _WIN32
using File_Mode = unsigned long;
inline constexpr File_Mode kPlainFile = 0;
inline constexpr File_Mode kReadOnlyFile = 0x1; // FILE_ATTRIBUTE_READONLY
#else
using File_Mode = mode_t;
inline constexpr File_Mode kPlainFile = 0644;
inline constexpr File_Mode kReadOnlyFile = 0444;
#endif
// Exactly `mode`, whatever the umask would have given.
void Set_File_Mode(const std::filesystem::path &path, File_Mode mode);

// A symbolic link at `link` to `target`, which is missing; "" or why none
// can be made here.
std::string Make_Link_Nowhere(const std::filesystem::path &link, const char *target);

Bytes Random_Bytes(size_t n, uint32_t seed);
void Write_File(const std::filesystem::path &path, const Bytes &bytes);
void Write_File(const std::filesystem::path &path, const std::string &text);
Bytes Read_File(const std::filesystem::path &path);
// Empty rather than throwing, so that a test can expect a file to be absent
// and still tell an absent file from an empty one.
std::optional<std::string> Read_Text(const std::filesystem::path &path);

struct Run_Result {
	int status = -1;     // exit status, or 128 + signal on POSIX
	int signal = 0;      // POSIX: the signal that ended it, 0 if it exited
	std::string output;  // standard output
	std::string error;   // standard error
	std::string failure; // why the program could not be run, if it couldn't
};

#ifdef _WIN32
// Under Wine, the first window program of a session starts Wine's desktop
// process, which takes that program's handles: started by a program under
// test, it would hold the pipes the test reads to their end, and the test
// would wait for ever. A test calls this first, so that the desktop starts
// with none of the test's handles either, which would keep ctest waiting
// on the test after its end.
void Start_Wine_Desktop();

// A handle of the test's own, closed when this goes: whichever way a start
// ends, what it made is closed.
class Owned_Handle {
public:
	Owned_Handle() = default;
	explicit Owned_Handle(void *handle) : handle_(handle) {}
	~Owned_Handle();
	Owned_Handle(Owned_Handle &&other) noexcept : handle_(other.Release()) {}
	Owned_Handle &operator=(Owned_Handle &&other) noexcept
	{
		if (this != &other)
			Reset(other.Release());
		return *this;
	}
	Owned_Handle(const Owned_Handle &) = delete;
	Owned_Handle &operator=(const Owned_Handle &) = delete;

	void *Get() const { return handle_; }
	// Neither none nor INVALID_HANDLE_VALUE.
	bool Valid() const;
	void *Release();
	// Closes the handle held, and holds `handle` instead.
	void Reset(void *handle = nullptr);

private:
	void *handle_ = nullptr;
};

struct Run_Options {
	std::filesystem::path folder; // working folder
	bool stdout_closed = false;   // standard output a pipe that nobody reads
	// Standard output a console screen of the test's own, whose text
	// becomes the output, rows joined by "\n" and without trailing blanks.
	bool stdout_console = false;
	// On the test's own console, as a program started from a console
	// window is, so that a Ctrl+C there reaches it too; the test sees to
	// having one. Otherwise the program gets a console of its own, shown
	// nowhere.
	bool shares_console = false;
	// The command line after the program's quoted name, exactly as given;
	// empty: the arguments quoted by the standard rule.
	std::string raw_arguments;
};

// A program started and not yet waited for, so that a test can act on it
// while it runs.
struct Started_Program {
	Owned_Handle process;
	Owned_Handle out;    // its standard output, to be read
	Owned_Handle err;    // its standard error, to be read
	Owned_Handle screen; // the console screen its output went to, if asked
	std::string failure; // why it could not be started, if it couldn't
	std::string program;
};

// Running under Wine, which differs from Windows in places.
bool Under_Wine();
// The reason the programs give for a Windows error code: the system's
// text, without its line end and full stop.
std::string Reason_Of(unsigned long error);

// A file opened with no sharing, for as long as this lives, as a program
// that holds it to itself would: nothing else opens it meanwhile.
class Held_File {
public:
	explicit Held_File(const std::filesystem::path &path);
	~Held_File();
	Held_File(const Held_File &) = delete;
	Held_File &operator=(const Held_File &) = delete;

	bool Held() const;
	// "" where it is held, else why not, for a test that skips.
	std::string Why_Not() const;

private:
	void *handle_;
	unsigned long error_ = 0;
};
#else
// The program starts with the default action for SIGPIPE, SIGXFSZ,
// SIGTERM, SIGINT and SIGHUP and no signal blocked, whatever the test
// inherited, except as asked here.
struct Run_Options {
	std::filesystem::path folder;  // working folder
	off_t file_size_limit = -1;    // RLIMIT_FSIZE, with SIGXFSZ ignored
	bool sigxfsz_default = false;  // under the limit, SIGXFSZ left at its default
	bool stdout_closed = false;    // standard output a pipe that nobody reads
	bool stdout_full = false;      // standard output /dev/full, as a full disk
	// Standard descriptors the program starts without, as after ">&-".
	std::vector<int> closed_descriptors;
	uid_t uid = uid_t(-1);         // run as this user and group, with only
	gid_t gid = gid_t(-1);         // the groups below; -1: as the test
	std::vector<gid_t> groups;     // supplementary groups for that user
	bool without_proc = false;     // in a mount namespace of its own with
				       // no /proc, as in a bare chroot
	mode_t umask = mode_t(-1);     // -1: the test's own
	// Through a library loaded into the program (linux/file_system_shim.cpp):
	bool without_unnamed_files = false; // O_TMPFILE refused, as on vfat
	bool stop_after_rename = false;     // SIGSTOP once a rename succeeded
	int names_taken = 0;                // the first new names made first by another
	bool without_flock = false;         // flock refused (ENOLCK), as on some network file systems
	std::string gone_before_unlink;     // this path removed just before the program's unlink
	// Leads a process group of its own, as a shell starts a job: a
	// terminal's Ctrl+C goes to the whole group.
	bool own_group = false;
};

// A program started and not yet waited for, so that a test can act on it
// while it runs.
struct Started_Program {
	pid_t pid = -1;
	int out = -1;        // its standard output, to be read
	int err = -1;        // its standard error, to be read
	std::string failure; // why it could not be started, if it couldn't
	std::string program;
	std::filesystem::path folder;
};

#endif

Started_Program Start_Program(const std::string &program,
			      const std::vector<std::string> &args,
			      const Run_Options &options);
// Whether it has ended within `seconds`, a bound far beyond any honest
// case; not waited for yet, so that Finish_Program still has its status.
bool Ended_Within(const Started_Program &started, int seconds);
// As SIGKILL, or Task Manager's End task.
void End_Now(Started_Program &started);
// Reads what it prints until it ends, then waits for it: what it prints
// before then waits in its pipes.
Run_Result Finish_Program(Started_Program &started);

Run_Result Run_Program(const std::string &program,
		       const std::vector<std::string> &args,
		       const Run_Options &options);

// The MDL that the chain by hand writes for a source, in a scratch folder of
// its own: the assembler `scasm` on it, then the converter `corvane` on the
// BGL, with the template given. Empty where either failed.
Bytes Mdl_By_Hand(const std::string &scasm, const std::string &corvane,
		  const std::filesystem::path &template_path, const std::string &source);

// A program run in the background, so that a test can act while it runs:
// what it writes to standard error can be read as it comes.
class Background_Program {
public:
	Background_Program(const std::string &program, const std::vector<std::string> &args,
			   const std::filesystem::path &folder);
	// Ends it, if it still runs, and waits for it.
	~Background_Program();
	Background_Program(const Background_Program &) = delete;
	Background_Program &operator=(const Background_Program &) = delete;

	bool Started() const;
	// Standard error so far; standard output once it has ended. Windows'
	// line ends read as "\n".
	std::string Error_So_Far();
	std::string Output();
	// The exit status once it has ended within `seconds` (on POSIX 128 plus
	// the signal that ended it); nothing while it runs.
	std::optional<int> Wait(int seconds);
	// As SIGKILL, or Task Manager's End task.
	void End_Now();
#ifndef _WIN32
	pid_t Pid() const;
	void Signal(int signal);
#endif

private:
#ifdef _WIN32
	Scratch_Folder texts_;
	Owned_Handle process_;
#else
	void Take_Error();
	Started_Program started_;
	std::string output_;
	std::string error_;
	std::optional<int> status_;
#endif
};

} // namespace testing_support
