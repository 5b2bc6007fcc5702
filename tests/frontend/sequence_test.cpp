// The conversion sequence on its own, with no window: a recording view in
// the window's place, the ticks and the children's ends driven by hand,
// against the fake assemblers and converters in a scratch folder. The same
// tables run on Linux and on Windows (under Wine); where the systems differ
// by design, a row says what each does.
#include "errors.h"
#include "expected_texts.h"
#include "scratch.h"
#include "sequence.h"
#include "test_fakes.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "fake.h"

namespace fs = std::filesystem;
using testing_support::Built_Path;
using testing_support::Write_File;

#ifndef _WIN32
// A file system that offers no lock, as some network ones: this program's
// own flock, which the platform layer's calls reach before the C library's,
// refuses while a row asks it to.
namespace {
std::atomic<bool> flock_refused{false};
} // namespace

extern "C" int flock(int fd, int operation) noexcept
{
	if (flock_refused) {
		errno = ENOLCK;
		return -1;
	}
	return static_cast<int>(syscall(SYS_flock, fd, operation));
}
#endif

namespace {

using platform::End_Signal;
using test_fakes::Fake;
using platform::End_Signal_Of;

// Whether what tells of a child's end does so now: its process handle,
// signalled, or its pidfd, readable.
#ifdef _WIN32
bool Has_Ended(End_Signal process)
{
	return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}
#else
bool Has_Ended(End_Signal pidfd)
{
	pollfd p = {pidfd, POLLIN, 0};
	return poll(&p, 1, 0) == 1;
}
#endif

// A copy of what tells of a child's end, which outlives the child's own.
class Kept_End_Signal {
public:
	explicit Kept_End_Signal(End_Signal end)
	{
#ifdef _WIN32
		if (!DuplicateHandle(GetCurrentProcess(), end, GetCurrentProcess(), &end_, SYNCHRONIZE,
				     FALSE, 0))
			end_ = nullptr;
#else
		end_ = fcntl(end, F_DUPFD_CLOEXEC, 0);
#endif
	}
	~Kept_End_Signal()
	{
#ifdef _WIN32
		if (end_ != nullptr)
			CloseHandle(end_);
#else
		if (end_ >= 0)
			close(end_);
#endif
	}
	Kept_End_Signal(const Kept_End_Signal &) = delete;
	Kept_End_Signal &operator=(const Kept_End_Signal &) = delete;

	// Whether the child has ended by now; false where no copy was made.
	bool Ended() const
	{
#ifdef _WIN32
		return end_ != nullptr && Has_Ended(end_);
#else
		return end_ >= 0 && Has_Ended(end_);
#endif
	}

private:
	End_Signal end_;
};

// The search path, in the system's own characters.
fs::path::string_type Read_Search_Path()
{
#ifdef _WIN32
	DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
	std::wstring value(size, L'\0');
	DWORD got = GetEnvironmentVariableW(L"PATH", value.data(), size);
	value.resize(got < size ? got : 0);
	return value;
#else
	const char *path = getenv("PATH");
	return path ? path : "";
#endif
}

void Write_Search_Path(const fs::path::string_type &value)
{
#ifdef _WIN32
	SetEnvironmentVariableW(L"PATH", value.c_str());
#else
	setenv("PATH", value.c_str(), 1);
#endif
}

// The whole file, or "" where it cannot be opened: on Windows, one that its
// writer still holds.
std::string Read_File(const fs::path &path)
{
	return testing_support::Read_Text(path).value_or("");
}

// What the sequence told its window, and the window's fields.
class Recording_View : public Sequence_View {
public:
	std::string source;
	std::string output;
	std::string status = "earlier status";
	std::string tip = "earlier tip";
	size_t limit = 32767;
	bool cancel = false;
	bool enabled = true;
	bool buttons_disabled = false;
	bool busy = false;
	bool closed = false;
	int double_click_ms = 0;
	int last_words_ms = Sequence::kTailWaitMs;
	std::vector<std::string> errors;
	std::set<Sequence_Timer> timers;
	std::map<Sequence_Child, End_Signal> watched;
	// A child whose end the window cannot watch for, what it throws, and
	// what tells of that child's end all the same.
	std::optional<Sequence_Child> unwatchable;
	enum class Thrown { action, system, memory } thrown = Thrown::action;
	std::optional<Kept_End_Signal> unwatched_end;
	// A view that waits for the folder, as one without a window does, and
	// what it was told meanwhile.
	bool waits = false;
	std::vector<std::string> told;
	// What it was told of a folder the run goes on without.
	std::vector<std::string> warned;
	// What the box's own event loop runs while it is up, as a modal box
	// runs the window's timers; then whether the window was closed while
	// each error was shown.
	std::function<void()> while_shown;
	std::vector<bool> closed_at_report;
	// The BGL as it stood when the converter was started, if it was.
	std::optional<std::string> bgl_at_converter_start;

	std::string Source() const override { return source; }
	std::string Output() const override { return output; }
	std::string Status() const override { return status; }
	size_t Status_Limit() const override { return limit; }
	void Clear_Status() override
	{
		status.clear();
		tip.clear();
	}
	void Show_Status(const std::string &line) override { status = line; }
	void Show_Status_Tip(const std::string &text) override { tip = text; }
	void Show_Convert(bool c, bool e) override
	{
		cancel = c;
		enabled = e;
	}
	void Disable_Buttons() override
	{
		enabled = false;
		buttons_disabled = true;
	}
	void Show_Busy(bool b) override { busy = b; }
	void Report_Error(const std::string &message) override
	{
		errors.push_back(message);
		if (auto shown = std::exchange(while_shown, nullptr))
			shown();
		closed_at_report.push_back(closed);
	}
	void Close() override { closed = true; }
	int Double_Click_Ms() const override { return double_click_ms; }
	int Last_Words_Ms() const override { return last_words_ms; }
	bool Waits_For_Folder() const override { return waits; }
	void Tell_Waiting(const std::string &message) override { told.push_back(message); }
	void Warn(const std::string &message) override { warned.push_back(message); }
	void Start_Timer(Sequence_Timer timer, int) override { timers.insert(timer); }
	void Stop_Timer(Sequence_Timer timer) override { timers.erase(timer); }
	void Watch_Child(Sequence_Child which, const platform::Child &child) override
	{
		if (which == unwatchable)
			unwatched_end.emplace(End_Signal_Of(child));
		if (which == unwatchable && thrown == Thrown::system)
			throw std::system_error(EAGAIN, std::generic_category(), "Cannot start a thread");
		if (which == unwatchable && thrown == Thrown::memory)
			throw std::bad_alloc();
		if (which == unwatchable)
			throw Action_Error("Cannot watch for the end of a started program");
		watched[which] = End_Signal_Of(child);
		if (which == Sequence_Child::corvane)
			bgl_at_converter_start = Read_File("test.bgl");
	}
	void Stop_Watching(Sequence_Child which) override { watched.erase(which); }

	bool Idle() const
	{
		// An assembler that released its files may end after the
		// run is over; it is still watched until then.
		return !cancel && enabled && !busy && !timers.contains(Sequence_Timer::poll) &&
		       !watched.contains(Sequence_Child::corvane);
	}
};

// A scratch folder to work in, and one of programs as the only PATH.
class Sequence_Fixture : public testing::Test {
protected:
	void SetUp() override
	{
		work_folder_.emplace();
		bin_folder_.emplace();
		work_ = work_folder_->path();
		bin_ = bin_folder_->path();
		old_folder_ = fs::current_path();
		old_path_ = Read_Search_Path();
		fs::current_path(work_);
		Write_Search_Path(bin_.native());
		fs::copy_file(Built_Path(TEMPLATE_PATH), work_ / "Data.dat");
		Provide("Corvane", CORVANE_PATH);
	}

	void TearDown() override
	{
		sequence_.reset();
		held_.Release();
		End_Fakes();
		fs::current_path(old_folder_);
		Write_Search_Path(old_path_);
		work_folder_.reset();
		bin_folder_.reset();
	}

	// The program as the sequence looks for it by name, on the PATH.
	void Provide(const std::string &name, const std::string &target)
	{
		Provide_In(bin_, name, target);
	}

	// Wine makes no symbolic links, and a Windows user copies the program
	// anyway.
	void Provide_In(const fs::path &folder, const std::string &name, const std::string &target)
	{
		fs::path placed = folder / (name + PROGRAM_SUFFIX);
		fs::remove(placed);
		if (target.empty())
			return;
#ifdef _WIN32
		fs::copy_file(Built_Path(target), placed);
#else
		fs::create_symlink(target, placed);
#endif
	}

	Sequence &Run()
	{
		if (!sequence_)
			sequence_ = std::make_unique<Sequence>(view_);
		return *sequence_;
	}

	void Convert(const std::string &source, const std::string &output)
	{
		view_.source = source;
		view_.output = output;
		Run().Convert_Clicked();
	}

	// What the window's event loop does: each child's end as it comes,
	// and the poll while it runs, until `done` holds; false if it never
	// does within a bound far beyond any honest case: `rounds` of at
	// least 10 ms.
	template <typename Done> bool Drive_Until(Done done, int rounds = 1000)
	{
		for (int i = 0; i < rounds && !done(); i++) {
			for (auto which : {Sequence_Child::scasm, Sequence_Child::corvane}) {
				auto found = view_.watched.find(which);
				if (found != view_.watched.end() && Has_Ended(found->second))
					Run().Child_Ended(which);
			}
			if (view_.timers.contains(Sequence_Timer::poll))
				Run().Timer_Fired(Sequence_Timer::poll);
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return done();
	}

	// A one-shot timer the sequence asked for, fired now.
	void Fire(Sequence_Timer timer)
	{
		ASSERT_TRUE(view_.timers.contains(timer));
		view_.timers.erase(timer);
		Run().Timer_Fired(timer);
	}

	void End_Fakes() const
	{
		test_fakes::Kill_All(work_);
	}

	// The working folder held as another run in it would hold it.
	void Hold_Folder()
	{
		ASSERT_EQ(platform::Lock_Working_Folder(held_), platform::Lock_Result::taken);
	}

	// Whether a run could take the working folder now.
	bool Folder_Free() const
	{
		platform::Folder_Lock lock;
		return platform::Lock_Working_Folder(lock) == platform::Lock_Result::taken;
	}

	std::optional<testing_support::Scratch_Folder> work_folder_;
	std::optional<testing_support::Scratch_Folder> bin_folder_;
	fs::path work_;
	fs::path bin_;
	fs::path old_folder_;
	fs::path::string_type old_path_;
	Recording_View view_;
	std::unique_ptr<Sequence> sequence_;
	platform::Folder_Lock held_;
};

// A run from Convert to its end: the status line it leaves, the message
// the box would show, and whether the MDL was written.
struct Run_Row {
	const char *name;
	std::string scasm;
	std::string corvane = CORVANE_PATH;
	std::string message = "";
	const char *status = "";
	bool written = false;
	// The log the fake writes, where it takes one.
	const char *log = nullptr;
	// How many lines scasm_talk says, and the signal it then ends by.
	const char *lines = nullptr;
	const char *signal = nullptr;
	const char *output = "out.mdl";
	// What an earlier run left behind.
	const char *leftover = nullptr;
	bool leftover_is_folder = false;
	// A link to nowhere in its place.
	bool leftover_is_dangling_link = false;
	// Why Windows has no such case, for a row Linux alone can show.
	const char *posix_only = nullptr;
	// The assembler in the working folder rather than on the PATH.
	bool scasm_in_working_folder = false;
	// A relative entry put first on the PATH, and the assembler in the
	// folder it names from the working folder.
	const char *relative_path_entry = nullptr;
	// A run that takes long (a fake that says much, through Wine's
	// console on Windows): the bound is raised to match.
	int rounds = 1000;
};

class Sequence_Run_Test : public Sequence_Fixture, public testing::WithParamInterface<Run_Row> {};

void Replace_Mark(std::string &text, const std::string &mark, const std::string &value)
{
	if (size_t at = text.find(mark); at != std::string::npos)
		text.replace(at, mark.size(), value);
}

TEST_P(Sequence_Run_Test, EndsAsTheAssemblerAndConverterLeaveIt)
{
	const Run_Row &row = GetParam();
#ifdef _WIN32
	if (row.posix_only)
		GTEST_SKIP() << row.posix_only;
#endif
	if (row.relative_path_entry) {
		fs::create_directories(work_ / row.relative_path_entry);
		Provide_In(work_ / row.relative_path_entry, "Scasm", row.scasm);
		fs::path::string_type entry = fs::path(row.relative_path_entry).native();
#ifdef _WIN32
		Write_Search_Path(entry + L";" + bin_.native());
#else
		Write_Search_Path(entry + ":" + bin_.native());
#endif
	} else {
		Provide_In(row.scasm_in_working_folder ? work_ : bin_, "Scasm", row.scasm);
	}
	Provide("Corvane", row.corvane);
	fs::copy_file(Built_Path(EXAMPLES_DIR "/sample.asm"), work_ / "sample.asm");
	if (row.log)
		Write_File(work_ / "fake-log", row.log);
	if (row.lines)
		Write_File(work_ / "fake-lines", row.lines);
	if (row.signal)
		Write_File(work_ / "fake-signal", row.signal);
	if (row.leftover_is_folder)
		fs::create_directory(work_ / row.leftover);
	else if (row.leftover_is_dangling_link)
		fs::create_symlink("no-such-target", work_ / row.leftover);
	else if (row.leftover)
		Write_File(work_ / row.leftover, fake::Bgl_With("stale\r\n"));

	Convert("sample.asm", row.output);
	ASSERT_TRUE(Drive_Until([&] { return !view_.errors.empty() || view_.Idle(); }, row.rounds));

	if (!row.message.empty()) {
		ASSERT_EQ(view_.errors.size(), 1u);
		std::string message = row.message;
		Replace_Mark(message, "{own folder}", testing_support::Own_Program_Folder());
		EXPECT_EQ(With_Full_Stop(view_.errors[0]), message);
	} else {
		EXPECT_TRUE(view_.errors.empty()) << view_.errors[0];
	}
	EXPECT_TRUE(view_.Idle());
	EXPECT_EQ(view_.status, row.status);
	EXPECT_EQ(fs::exists(work_ / "out.mdl"), row.written);
	EXPECT_FALSE(view_.closed);
	if (row.leftover && !row.leftover_is_folder) {
		EXPECT_FALSE(fs::exists(fs::symlink_status(work_ / row.leftover)))
		    << "an earlier run's " << row.leftover << " was left";
	}
	// However it ended, the run lets go of the folder once what is left
	// of its assembler has had its grace.
	if (view_.timers.contains(Sequence_Timer::group_grace))
		Fire(Sequence_Timer::group_grace);
	EXPECT_TRUE(Folder_Free()) << "the run is over and holds the folder still";
	// The converter is handed the BGL only once the assembler is done
	// with it, however soon the converter then opens it.
	if (view_.bgl_at_converter_start) {
		EXPECT_EQ(*view_.bgl_at_converter_start, Read_File(work_ / "test.bgl"))
		    << "the converter was started on a BGL still being written";
	}
}

const std::string kLogLine = "Fake Scasm: cannot open the source";
const std::string kNoBgl = expected::Box({expected::No_Bgl(kLogLine), expected::Exit_Status(1)});
const std::string kConverterFails =
    expected::Cannot_Be_Written("no-such-folder/out.mdl", expected::No_Such_Folder());
const std::string kTalk =
    expected::Box({expected::kNoLog, expected::Exit_Status_Then(3), "Fake Scasm: line 1",
		   "Fake Scasm: line 2", "Fake Scasm: line 3."});
// Only the last lines it wrote fit in the box, after the two that say what
// went wrong; a pipe it filled would never have let it end. 5000 lines are
// about 100 KiB: past a pipe's capacity and the tail kept, both 64 KiB.
const std::string kLongTalk = expected::Box(
    {expected::kNoLog, expected::Exit_Status_Then(3), "\u2026Fake Scasm: line 4993",
     "Fake Scasm: line 4994", "Fake Scasm: line 4995", "Fake Scasm: line 4996",
     "Fake Scasm: line 4997", "Fake Scasm: line 4998", "Fake Scasm: line 4999",
     "Fake Scasm: line 5000."});

const Run_Row kRuns[] = {
	Run_Row{.name = "stand_in_assembler", .scasm = SCASM_PATH,
		.status = "Scasm stand-in: 12 bytes assembled, no errors", .written = true},
	Run_Row{.name = "late_files", .scasm = Fake("scasm_late"),
		.status = "Fake Scasm: 4 bytes, no errors", .written = true},
	Run_Row{.name = "status_is_the_first_line", .scasm = Fake("scasm_late"),
		.status = "ok", .written = true, .log = "ok\r\nnext\r\n"},
	Run_Row{.name = "log_without_end", .scasm = Fake("scasm_zero_log"), .written = true,
		.posix_only = "a log without end is a link to /dev/zero"},
	Run_Row{.name = "writes_nothing", .scasm = Fake("scasm_silent"),
		.message = expected::Box({expected::kNoLog, expected::Exit_Status(1)})},
	Run_Row{.name = "says_why_it_wrote_nothing", .scasm = Fake("scasm_talk"),
		.message = kTalk},
	Run_Row{.name = "says_too_much_to_show", .scasm = Fake("scasm_talk"),
		.message = kLongTalk, .lines = "5000", .rounds = 12000},
	Run_Row{.name = "ended_by_a_signal", .scasm = Fake("scasm_talk"),
		.message = expected::Box({expected::kNoLog,
					  expected::Ended_With_Then("signal 9 (Killed)"),
					  "Fake Scasm: line 1."}),
		.lines = "1", .signal = "9",
		.posix_only = "a Windows program is not ended by a signal"},
	Run_Row{.name = "writes_no_bgl", .scasm = Fake("scasm_log_only"),
		.message = kNoBgl, .status = kLogLine.c_str()},
	Run_Row{.name = "writes_no_bgl_and_an_empty_first_line",
		.scasm = Fake("scasm_log_only"),
		.message = expected::Box({expected::No_Bgl(), expected::Exit_Status(1)}),
		.log = "\r\nsecond line\r\n"},
	Run_Row{.name = "leaves_the_bgl_read_only", .scasm = Fake("scasm_read_only"),
		.message = expected::Box({expected::kBglReadOnly, expected::Exit_Status(0)}),
		.status = "Fake Scasm: done"},
	Run_Row{.name = "log_cannot_be_read", .scasm = Fake("scasm_log_folder"),
		.message = expected::Log_Is_A_Folder()},
	Run_Row{.name = "stale_bgl_is_deleted_first", .scasm = Fake("scasm_log_only"),
		.message = kNoBgl, .status = kLogLine.c_str(), .leftover = "tEST.bGL"},
	Run_Row{.name = "dangling_link_named_like_the_bgl_is_deleted_first",
		.scasm = Fake("scasm_log_only"), .message = kNoBgl, .status = kLogLine.c_str(),
		.leftover = "TEST.BGL", .leftover_is_dangling_link = true,
		.posix_only = "Wine makes no symbolic links"},
	Run_Row{.name = "folder_named_like_the_bgl_is_no_bgl",
		.scasm = Fake("scasm_log_only"), .message = kNoBgl, .status = kLogLine.c_str(),
		.leftover = "TEST.BGL", .leftover_is_folder = true},
	Run_Row{.name = "no_assembler", .scasm = "",
		.message = expected::Scasm_Not_Found("{own folder}")},
	Run_Row{.name = "no_converter", .scasm = Fake("scasm_late"), .corvane = "",
		.message = expected::Not_Found("Corvane"),
		.status = "Fake Scasm: 4 bytes, no errors"},
	Run_Row{.name = "converter_fails", .scasm = Fake("scasm_late"),
		.message = kConverterFails, .status = "Fake Scasm: 4 bytes, no errors",
		.output = "no-such-folder/out.mdl"},
#ifdef _WIN32
	// Windows' own search goes through the working folder, where users
	// keep their assembler with their sources.
	Run_Row{.name = "assembler_in_the_working_folder", .scasm = Fake("scasm_late"),
		.status = "Fake Scasm: 4 bytes, no errors", .written = true,
		.scasm_in_working_folder = true},
#else
	// Never from the working folder, as no command is on Linux: not
	// through a PATH entry that names it either.
	Run_Row{.name = "assembler_in_the_working_folder", .scasm = Fake("scasm_late"),
		.message = expected::Scasm_Not_Found("{own folder}"), .scasm_in_working_folder = true},
	Run_Row{.name = "assembler_found_through_a_dot_on_the_path", .scasm = Fake("scasm_late"),
		.message = expected::Scasm_Not_Found("{own folder}"), .relative_path_entry = "."},
#endif
	// A relative PATH entry names a folder under wherever the run works,
	// which anyone who may write there can fill: it is passed over.
	Run_Row{.name = "assembler_found_through_a_relative_path_entry",
		.scasm = Fake("scasm_late"), .message = expected::Scasm_Not_Found("{own folder}"),
		.relative_path_entry = "tools"},
};

INSTANTIATE_TEST_SUITE_P(
    Runs, Sequence_Run_Test, testing::ValuesIn(kRuns),
    [](const testing::TestParamInfo<Run_Row> &info) { return std::string(info.param.name); });

// Convert refused before anything is deleted or started.
enum class Before { nothing, template_gone, template_a_folder, template_a_fifo,
		    template_a_device, template_a_socket, template_link_nowhere,
		    template_link_loop, template_unreadable, working_folder_gone,
		    folder_taken, link_to_stdout, bind_mount, long_prefix,
		    unix_prefix, other_drive, bgl_undeletable, source_a_link_to_the_bgl,
		    folder_write_only, lock_name_a_file, lock_name_a_folder, lock_name_a_link,
		    lock_name_a_fifo, lock_name_a_file_past_the_mark };

struct Refusal_Row {
	const char *name;
	const char *source;
	const char *output;
	// "{folder}" stands for the working folder, "{reason}" for the
	// system's words for why the template cannot be read.
	std::string message;
	Before before = Before::nothing;
};

// A file of the user's under the lock's name that begins with the lock's
// mark.
const std::string kMarkAndMore = expected::kLockMark + std::string("and more of mine\r\n");

// Why the template held as the unreadable rows hold it cannot be read, in
// the words the system gives.
std::string Unreadable_Reason()
{
#ifdef _WIN32
	return testing_support::Reason_Of(ERROR_SHARING_VIOLATION);
#else
	return std::strerror(EACCES);
#endif
}

std::string Utf8_Of(const fs::path &path)
{
	std::u8string text = path.u8string();
	return std::string(text.begin(), text.end());
}

#ifdef _WIN32
bool Same_Folder(const std::wstring &a, const std::wstring &b)
{
	auto identify = [](const std::wstring &path, BY_HANDLE_FILE_INFORMATION &info) {
		HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
				       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
		if (h == INVALID_HANDLE_VALUE)
			return false;
		bool known = GetFileInformationByHandle(h, &info) != 0;
		CloseHandle(h);
		return known;
	};
	BY_HANDLE_FILE_INFORMATION x, y;
	return identify(a, x) && identify(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
	       x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

// A folder under another drive letter, as subst makes one, for as long as
// this lives. Wine's subst makes no letter that opens; its test prefix has
// a second letter for drive C: instead, which is taken where the folder is
// on it.
class Drive_Letter {
public:
	explicit Drive_Letter(const fs::path &folder) : target_(folder.wstring())
	{
		DWORD used = GetLogicalDrives();
		for (wchar_t letter = L'Q'; letter <= L'X' && root_.empty(); ++letter) {
			std::wstring drive = {letter, L':'};
			if (used & (1u << (letter - L'A')) ||
			    !DefineDosDeviceW(0, drive.c_str(), target_.c_str()))
				continue;
			if (Same_Folder(drive + L"\\", target_)) {
				drive_ = drive;
				root_ = Utf8_Of(drive + L"\\");
			} else {
				DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr);
			}
		}
		std::wstring own_root = folder.root_path().wstring();
		for (wchar_t letter = L'A'; letter <= L'Z' && root_.empty(); ++letter) {
			std::wstring root = {letter, L':', L'\\'};
			if (root != own_root && Same_Folder(root, own_root))
				root_ = Utf8_Of(fs::path(root) / folder.relative_path()) + "\\";
		}
	}
	~Drive_Letter()
	{
		if (!drive_.empty())
			DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE,
					 drive_.c_str(), target_.c_str());
	}
	Drive_Letter(const Drive_Letter &) = delete;
	Drive_Letter &operator=(const Drive_Letter &) = delete;

	// The folder, spelled with the other letter and a separator after
	// it; "" where no letter could be had.
	const std::string &Spelling() const { return root_; }

private:
	std::wstring target_;
	std::wstring drive_;
	std::string root_;
};

// Wine's own name for a folder of its Unix host, "" elsewhere.
std::string Unix_Name(const fs::path &folder)
{
	using Unix_File_Name = char *(CDECL *)(const wchar_t *);
	auto name = reinterpret_cast<Unix_File_Name>(reinterpret_cast<void *>(
	    GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
	if (name == nullptr)
		return "";
	char *unix_name = name(folder.wstring().c_str());
	if (unix_name == nullptr)
		return "";
	std::string result = unix_name;
	HeapFree(GetProcessHeap(), 0, unix_name);
	return result;
}
#else
constexpr uid_t kNobody = 65534;

// This thread's file access that of nobody, for as long as this lives:
// root may read a file of any mode. Where the tests run as another user
// already, the file's mode keeps them out by itself.
class Files_As_Nobody {
public:
	Files_As_Nobody()
	{
		if (geteuid() != 0)
			return;
		setfsgid(kNobody);
		setfsuid(kNobody);
		// Each call returns the identity before it: asked again, it
		// tells whether the first took.
		taken_ = static_cast<uid_t>(setfsuid(kNobody)) == kNobody;
	}
	~Files_As_Nobody()
	{
		if (geteuid() != 0)
			return;
		setfsuid(0);
		setfsgid(0);
	}
	Files_As_Nobody(const Files_As_Nobody &) = delete;
	Files_As_Nobody &operator=(const Files_As_Nobody &) = delete;

	bool Taken() const { return taken_ || geteuid() != 0; }

private:
	bool taken_ = false;
};

// `action` with this thread's file access that of nobody.
template <typename Action> void As_Nobody(Action action)
{
	Files_As_Nobody nobody;
	ASSERT_TRUE(nobody.Taken()) << "file access as nobody was refused";
	action();
}

// How many descriptors this process has open: what a run that ended left
// open shows here.
size_t Open_Descriptors()
{
	size_t count = 0;
	for ([[maybe_unused]] const auto &entry : fs::directory_iterator("/proc/self/fd"))
		++count;
	return count;
}

// The folder mounted at a second place, for as long as this lives.
class Bind_Mount {
public:
	explicit Bind_Mount(const fs::path &folder)
	{
		if (mount(folder.c_str(), place_.path().c_str(), nullptr, MS_BIND, nullptr) != 0)
			why_not_ = std::strerror(errno);
	}
	~Bind_Mount()
	{
		if (why_not_.empty())
			umount2(place_.path().c_str(), MNT_DETACH);
	}
	Bind_Mount(const Bind_Mount &) = delete;
	Bind_Mount &operator=(const Bind_Mount &) = delete;

	const fs::path &Place() const { return place_.path(); }
	const std::string &Why_Not() const { return why_not_; }

private:
	testing_support::Scratch_Folder place_;
	std::string why_not_;
};
#endif

class Sequence_Refusal_Test : public Sequence_Fixture,
			      public testing::WithParamInterface<Refusal_Row> {
protected:
	// The working folder as the row spells it, with a separator after it,
	// or "" where it cannot be spelled so here: the reason is in why_not.
	std::string Spell_Folder(Before before, std::string &why_not)
	{
		switch (before) {
		case Before::nothing:
		case Before::template_gone:
		case Before::template_a_folder:
		case Before::template_a_fifo:
		case Before::template_a_device:
		case Before::template_a_socket:
		case Before::template_link_nowhere:
		case Before::template_link_loop:
		case Before::template_unreadable:
		case Before::working_folder_gone:
		case Before::folder_taken:
		case Before::link_to_stdout:
		case Before::bgl_undeletable:
		case Before::source_a_link_to_the_bgl:
		case Before::folder_write_only:
		case Before::lock_name_a_file:
		case Before::lock_name_a_folder:
		case Before::lock_name_a_link:
		case Before::lock_name_a_fifo:
		case Before::lock_name_a_file_past_the_mark:
			return "";
#ifdef _WIN32
		case Before::long_prefix:
			return "\\\\?\\" + Utf8_Of(fs::absolute(work_).make_preferred()) + "\\";
		case Before::unix_prefix: {
			std::string unix_name = Unix_Name(work_);
			if (unix_name.empty())
				why_not = "\\\\?\\unix names a folder only under Wine";
			return "\\\\?\\unix" + unix_name + "/";
		}
		case Before::other_drive:
			drive_.emplace(fs::absolute(work_));
			if (drive_->Spelling().empty())
				why_not = "no second drive letter for the folder can be had here";
			return drive_->Spelling();
		case Before::bind_mount:
			break;
#else
		case Before::bind_mount:
			mount_.emplace(work_);
			why_not = mount_->Why_Not();
			return Utf8_Of(mount_->Place()) + "/";
		case Before::long_prefix:
		case Before::unix_prefix:
		case Before::other_drive:
			break;
#endif
		}
		return "";
	}

	// What the row puts in the template's place, or "" where it cannot
	// be put so here: the reason is in why_not.
	void Replace_Template(Before before, std::string &why_not)
	{
		fs::path data = work_ / "Data.dat";
		switch (before) {
		case Before::template_gone:
			fs::remove(data);
			break;
		case Before::template_a_folder:
			fs::remove(data);
			fs::create_directory(data);
			break;
		case Before::template_link_nowhere:
			fs::remove(data);
			why_not = testing_support::Make_Link_Nowhere(data, "gone.dat");
			break;
		case Before::template_unreadable:
			why_not = Keep_Unreadable(data);
			break;
		// An earlier run's Test.bgl that this user cannot delete: on
		// Windows one that another program holds, on Linux one in a
		// folder that only its owner may change.
		case Before::bgl_undeletable:
			why_not = Keep_Undeletable(work_ / "test.bgl");
			break;
		case Before::lock_name_a_file:
			Write_File(work_ / "Pemberlin.lock", "mine");
			break;
		case Before::lock_name_a_folder:
			fs::create_directory(work_ / "Pemberlin.lock");
			break;
		// What a killed run leaves holds the mark and nothing more.
		case Before::lock_name_a_file_past_the_mark:
			Write_File(work_ / "Pemberlin.lock", kMarkAndMore);
			break;
#ifndef _WIN32
		case Before::template_a_fifo:
			fs::remove(data);
			if (mkfifo(data.c_str(), 0644) != 0)
				why_not = std::string("no FIFO can be made here: ") + std::strerror(errno);
			break;
		case Before::template_a_device:
			fs::remove(data);
			fs::create_symlink("/dev/null", data);
			break;
		case Before::template_a_socket:
			fs::remove(data);
			why_not = Bind_Socket(data);
			break;
		case Before::template_link_loop:
			fs::remove(data);
			fs::create_symlink("Data.dat", data);
			break;
		case Before::source_a_link_to_the_bgl:
			fs::create_symlink("test.bgl", work_ / "link.asm");
			break;
		// Never followed, never opened to wait for a writer.
		case Before::lock_name_a_link:
			Write_File(work_ / "mine", "mine");
			fs::create_symlink("mine", work_ / "Pemberlin.lock");
			break;
		case Before::lock_name_a_fifo:
			if (mkfifo((work_ / "Pemberlin.lock").c_str(), 0644) != 0)
				why_not = std::string("no FIFO can be made here: ") + std::strerror(errno);
			break;
		// A drop folder: anyone may put files in it, but only its
		// owner may list it.
		case Before::folder_write_only:
			if (geteuid() != 0) {
				why_not = "the folder is the test user's own, who may read it";
				break;
			}
			testing_support::Set_File_Mode(work_, 01733);
			as_nobody_ = true;
			break;
		case Before::working_folder_gone:
			fs::create_directory(work_ / "gone");
			fs::current_path(work_ / "gone");
			fs::remove(work_ / "gone");
			break;
#endif
		default:
			break;
		}
	}

	// The template there, but kept from this process: on Windows held by
	// another opener that shares nothing; on Linux of mode 000, looked at
	// as nobody, in a folder nobody may search. "" or why it cannot be
	// kept so here.
	std::string Keep_Unreadable(const fs::path &data)
	{
#ifdef _WIN32
		holder_.emplace(data);
		return holder_->Why_Not();
#else
		testing_support::Set_File_Mode(work_, 0755);
		testing_support::Set_File_Mode(data, 0);
		as_nobody_ = true;
#endif
		return "";
	}

	// A file this process may not delete: on Windows held by another
	// opener that shares nothing, on Linux root's, in a folder only root
	// may change, removed as nobody. "" or why it cannot be kept so here.
	std::string Keep_Undeletable(const fs::path &file)
	{
#ifndef _WIN32
		if (geteuid() != 0)
			return "the folder is the test user's own, who may delete in it";
#endif
		return Keep_Unreadable(file);
	}

#ifndef _WIN32
	// A socket bound at `path`, which stays once its descriptor is
	// closed; "" or why none can be bound here.
	static std::string Bind_Socket(const fs::path &path)
	{
		sockaddr_un address = {};
		address.sun_family = AF_UNIX;
		std::string name = path.string();
		if (name.size() >= sizeof address.sun_path)
			return "the scratch folder's path is too long for a socket's name";
		std::copy(name.begin(), name.end(), address.sun_path);
		int fd = socket(AF_UNIX, SOCK_STREAM, 0);
		bool bound = fd >= 0 &&
			     bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
		std::string why = bound ? "" : std::string("no socket can be bound here: ") +
						       std::strerror(errno);
		if (fd >= 0)
			close(fd);
		return why;
	}
#endif

	// Convert, with file access as the row needs it.
	void Convert_As_Row(const std::string &source, const std::string &output)
	{
#ifndef _WIN32
		if (as_nobody_) {
			As_Nobody([&] { Convert(source, output); });
			return;
		}
#endif
		Convert(source, output);
	}

#ifdef _WIN32
	std::optional<Drive_Letter> drive_;
	std::optional<testing_support::Held_File> holder_;
#else
	std::optional<Bind_Mount> mount_;
	bool as_nobody_ = false;
#endif
};

TEST_P(Sequence_Refusal_Test, StartsNothingAndDeletesNothing)
{
	const Refusal_Row &row = GetParam();
	Provide("Scasm", Fake("scasm_late"));
	Write_File(work_ / "src.asm", "01 02\n");
	Write_File(work_ / "test.bgl", "earlier");
	if (row.before == Before::folder_taken)
		Hold_Folder();
#ifndef _WIN32
	if (row.before == Before::link_to_stdout)
		fs::create_symlink("/dev/stdout", work_ / "out.mdl");
#endif
	// As the folder was when the run began: it may be gone once it has.
	std::string working_folder = Utf8_Of(fs::current_path());
	std::string why_not, folder;
	Replace_Template(row.before, why_not);
	if (why_not.empty())
		folder = Spell_Folder(row.before, why_not);
	if (!why_not.empty())
		GTEST_SKIP() << why_not;

#ifndef _WIN32
	size_t descriptors = Open_Descriptors();
#endif
	Convert_As_Row(row.source, folder + row.output);
#ifdef _WIN32
	holder_.reset();
#else
	EXPECT_EQ(Open_Descriptors(), descriptors) << "the refusal left a descriptor open";
#endif

	ASSERT_EQ(view_.errors.size(), 1u);
	std::string message = row.message;
	Replace_Mark(message, "{folder}", working_folder);
	Replace_Mark(message, "{reason}", Unreadable_Reason());
	EXPECT_EQ(With_Full_Stop(view_.errors[0]), message);
	EXPECT_TRUE(view_.Idle());
	// Refused once the folder was held, as the run began: the earlier
	// run's status must not stand beside this run's failure.
	EXPECT_EQ(view_.status, row.before == Before::bgl_undeletable ? "" : "earlier status");
	EXPECT_EQ(Read_File(work_ / "test.bgl"), "earlier");
	if (row.before == Before::lock_name_a_file) {
		EXPECT_EQ(Read_File(work_ / "Pemberlin.lock"), "mine");
	}
	if (row.before == Before::lock_name_a_folder) {
		EXPECT_TRUE(fs::is_directory(work_ / "Pemberlin.lock"));
	}
	if (row.before == Before::lock_name_a_file_past_the_mark) {
		EXPECT_EQ(Read_File(work_ / "Pemberlin.lock"), kMarkAndMore);
	}
	if (row.before == Before::lock_name_a_link) {
		EXPECT_TRUE(fs::is_symlink(work_ / "Pemberlin.lock"));
		EXPECT_EQ(Read_File(work_ / "mine"), "mine");
	}
	// A refused run that took the folder lets go of its lock file as it
	// lets go of the folder.
	bool lock_name_the_users = row.before == Before::lock_name_a_file ||
				   row.before == Before::lock_name_a_folder ||
				   row.before == Before::lock_name_a_link ||
				   row.before == Before::lock_name_a_fifo ||
				   row.before == Before::lock_name_a_file_past_the_mark;
	if (row.before != Before::folder_taken && !lock_name_the_users) {
		EXPECT_FALSE(fs::exists(work_ / "Pemberlin.lock")) << "the refused run left its lock";
	}
	// Not held by the refused run: another may be refused the same way,
	// but never told that a run holds it.
	if (row.before != Before::folder_taken) {
		platform::Folder_Lock after;
		EXPECT_NE(platform::Lock_Working_Folder(after), platform::Lock_Result::busy)
		    << "the refused run holds the folder still";
	}
	EXPECT_FALSE(fs::exists(work_ / "fake-args")) << "the assembler was started";
	EXPECT_FALSE(view_.watched.contains(Sequence_Child::scasm)) << "the assembler was started";
}

const std::string kNoTemplate = expected::No_Template("{folder}");
const std::string kTemplateNotAFile = expected::Template_Not_A_File("{folder}");
const std::string kTemplateLinkNowhere = expected::Template_A_Broken_Link("{folder}");
const std::string kTemplateUnreadable = expected::Template_Unreadable("{folder}", "{reason}");
const std::string kOtherThanTheSource = expected::Output_Other_Than_The_Source();
const std::string kOtherThanTheBgl = expected::Output_Other_Than("Test.bgl");
const std::string kOtherThanTheLog = expected::Output_Other_Than("Scaerror.log");
const std::string kOtherThanTheTemplate = expected::Output_Other_Than("Data.dat");
using expected::Output_Is_Own_Stream;

INSTANTIATE_TEST_SUITE_P(
    Refusals, Sequence_Refusal_Test,
    testing::Values(
	Refusal_Row{"no_source", "", "out.mdl", expected::kNoSource},
	Refusal_Row{"no_output", "src.asm", "", expected::kNoOutput},
	Refusal_Row{"the_source", "src.asm", "SRC.Asm", kOtherThanTheSource},
	Refusal_Row{"the_template", "src.asm", "DATA.DAT", kOtherThanTheTemplate},
	Refusal_Row{"the_bgl", "src.asm", "TEST.BGL", kOtherThanTheBgl},
	Refusal_Row{"the_log", "src.asm", "scaerror.log", kOtherThanTheLog},
	// The run deletes these before the assembler starts: the source would
	// be gone.
	Refusal_Row{"source_the_bgl", "TEST.BGL", "out.mdl", expected::Source_Other_Than("Test.bgl")},
	Refusal_Row{"source_the_bgl_in_the_folder", "./test.bgl", "out.mdl",
		    expected::Source_Other_Than("Test.bgl")},
	Refusal_Row{"source_the_log", "scaerror.LOG", "out.mdl",
		    expected::Source_Other_Than("Scaerror.log")},
	// Left there, it would be converted as this run's should the
	// assembler not write its own.
	Refusal_Row{"bgl_cannot_be_deleted", "src.asm", "out.mdl",
#ifdef _WIN32
		    expected::Cannot_Delete("Test.bgl", "{folder}", "{reason}"),
#else
		    expected::Cannot_Delete("test.bgl", "{folder}", "{reason}"),
#endif
		    Before::bgl_undeletable},
	// Corvane would say so only after the assembler had run, and not
	// where it looked.
	Refusal_Row{"no_template", "src.asm", "out.mdl", kNoTemplate, Before::template_gone},
	// Something else stands there: the converter would say it is not
	// found, and the user would see it is.
	Refusal_Row{"template_a_folder", "src.asm", "out.mdl", kTemplateNotAFile,
		    Before::template_a_folder},
	Refusal_Row{"template_a_link_that_leads_nowhere", "src.asm", "out.mdl",
		    kTemplateLinkNowhere, Before::template_link_nowhere},
	// There, but the converter could not read it.
	Refusal_Row{"template_unreadable", "src.asm", "out.mdl", kTemplateUnreadable,
		    Before::template_unreadable},
#ifndef _WIN32
	// Told by its kind alone: a FIFO is never opened to wait for a writer.
	Refusal_Row{"template_a_fifo", "src.asm", "out.mdl", kTemplateNotAFile,
		    Before::template_a_fifo},
	Refusal_Row{"template_a_device", "src.asm", "out.mdl", kTemplateNotAFile,
		    Before::template_a_device},
	Refusal_Row{"template_a_socket", "src.asm", "out.mdl", kTemplateNotAFile,
		    Before::template_a_socket},
	Refusal_Row{"template_a_loop_of_links", "src.asm", "out.mdl", kTemplateLinkNowhere,
		    Before::template_link_loop},
	Refusal_Row{"source_a_link_to_the_bgl", "link.asm", "out.mdl",
		    expected::Source_Other_Than("Test.bgl"), Before::source_a_link_to_the_bgl},
	Refusal_Row{"lock_name_a_link", "src.asm", "out.mdl",
		    expected::Folder_Cannot_Be_Held("{folder}", expected::Lock_Name_Taken("link")),
		    Before::lock_name_a_link},
	Refusal_Row{"lock_name_a_fifo", "src.asm", "out.mdl",
		    expected::Folder_Cannot_Be_Held("{folder}", expected::Lock_Name_Taken("file")),
		    Before::lock_name_a_fifo},
	// Nothing there can be locked by this user: two runs would not take
	// turns.
	Refusal_Row{"folder_written_but_not_read", "src.asm", "out.mdl",
		    expected::Folder_Cannot_Be_Held("{folder}", expected::kFolderNotReadable),
		    Before::folder_write_only},
	// The folder was removed under the run: it has no name to give.
	Refusal_Row{"working_folder_gone", "src.asm", "out.mdl",
		    expected::kWorkingFolderGone,
		    Before::working_folder_gone},
#endif
	// Another run holds the folder: a window says so at once.
	Refusal_Row{"folder_taken", "src.asm", "out.mdl",
		    expected::Folder_Taken("{folder}"),
		    Before::folder_taken},
#ifndef _WIN32
	// The converter would write into a stream of its own: its captured
	// output, which Pemberlin reads for its message.
	Refusal_Row{"standard_output", "src.asm", "/dev/stdout", Output_Is_Own_Stream("/dev/stdout")},
	Refusal_Row{"standard_error", "src.asm", "/dev/stderr", Output_Is_Own_Stream("/dev/stderr")},
	Refusal_Row{"a_descriptor", "src.asm", "/dev/fd/1", Output_Is_Own_Stream("/dev/fd/1")},
	Refusal_Row{"a_descriptor_of_proc", "src.asm", "/proc/self/fd/1",
		    Output_Is_Own_Stream("/proc/self/fd/1")},
	Refusal_Row{"a_link_to_standard_output", "src.asm", "out.mdl", Output_Is_Own_Stream("out.mdl"),
		    Before::link_to_stdout},
#endif
	// The user's own file or folder under the lock's name is neither
	// taken nor removed.
	Refusal_Row{"lock_name_a_file", "src.asm", "out.mdl",
		    expected::Folder_Cannot_Be_Held("{folder}", expected::Lock_Name_Taken("file")),
		    Before::lock_name_a_file},
	Refusal_Row{"lock_name_a_folder", "src.asm", "out.mdl",
		    expected::Folder_Cannot_Be_Held("{folder}", expected::Lock_Name_Taken("folder")),
		    Before::lock_name_a_folder},
	// A file that begins as the lock's does, and goes on, is the user's.
	Refusal_Row{"lock_name_a_file_past_the_mark", "src.asm", "out.mdl",
		    expected::Folder_Cannot_Be_Held("{folder}", expected::Lock_Name_Taken("file")),
		    Before::lock_name_a_file_past_the_mark},
	// The working folder reached by another path is the same folder.
#ifdef _WIN32
	Refusal_Row{"the_bgl_after_long_prefix", "src.asm", "Test.bgl", kOtherThanTheBgl,
		    Before::long_prefix},
	Refusal_Row{"the_log_after_long_prefix", "src.asm", "Scaerror.log", kOtherThanTheLog,
		    Before::long_prefix},
	Refusal_Row{"the_bgl_after_unix_prefix", "src.asm", "Test.bgl", kOtherThanTheBgl,
		    Before::unix_prefix},
	Refusal_Row{"the_log_after_unix_prefix", "src.asm", "Scaerror.log", kOtherThanTheLog,
		    Before::unix_prefix},
	Refusal_Row{"the_bgl_on_another_drive", "src.asm", "Test.bgl", kOtherThanTheBgl,
		    Before::other_drive},
	Refusal_Row{"the_log_on_another_drive", "src.asm", "Scaerror.log", kOtherThanTheLog,
		    Before::other_drive}
#else
	Refusal_Row{"the_bgl_through_a_bind_mount", "src.asm", "TEST.BGL", kOtherThanTheBgl,
		    Before::bind_mount},
	Refusal_Row{"the_log_through_a_bind_mount", "src.asm", "Scaerror.log", kOtherThanTheLog,
		    Before::bind_mount},
	Refusal_Row{"the_source_through_a_bind_mount", "src.asm", "src.asm",
		    kOtherThanTheSource, Before::bind_mount},
	Refusal_Row{"the_template_through_a_bind_mount", "src.asm", "Data.dat",
		    kOtherThanTheTemplate, Before::bind_mount}
#endif
	),
    [](const testing::TestParamInfo<Refusal_Row> &info) { return std::string(info.param.name); });

// A path too long for a line of the box is cut in its middle, never the
// reason that follows it.
struct Long_Path_Row {
	const char *name;
	size_t length;
	// How the message ends, where the system takes such a path at all.
	const char *ending;
};

class Sequence_Long_Path_Test : public Sequence_Fixture,
				public testing::WithParamInterface<Long_Path_Row> {};

TEST_P(Sequence_Long_Path_Test, KeepsTheReasonWhole)
{
	const Long_Path_Row &row = GetParam();
	Provide("Scasm", Fake("scasm_late"));
	Write_File(work_ / "src.asm", "01 02\n");
	std::string output = "no-such-folder/";
	output += std::string(row.length - output.size() - 4, 'x') + ".mdl";

	Convert("src.asm", output);
	ASSERT_TRUE(Drive_Until([&] { return !view_.errors.empty(); }));

	std::string message = With_Full_Stop(view_.errors[0]);
	size_t start = 0;
	for (size_t end; start <= message.size(); start = end + 1) {
		end = message.find('\n', start);
		if (end == std::string::npos)
			end = message.size();
		std::u8string line(message.begin() + start, message.begin() + end);
		EXPECT_LE(std::count_if(line.begin(), line.end(),
					[](char8_t c) { return (c & 0xC0) != 0x80; }),
			  160)
		    << message;
	}
	EXPECT_TRUE(message.ends_with(row.ending)) << message;
	// The path's beginning says where it is.
	if (row.ending[0] == ')') {
		EXPECT_TRUE(message.starts_with("no-such-folder/xxx")) << message;
	}
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, Sequence_Long_Path_Test,
    testing::Values(Long_Path_Row{"path_of_100", 100, expected::kAborting},
		    Long_Path_Row{"path_of_300", 300, expected::kAborting},
#ifdef _WIN32
		    // Longer than any command line Windows takes.
		    Long_Path_Row{"path_of_32767", 32767, ": Argument list too long."}
#else
		    Long_Path_Row{"path_of_32767", 32767, expected::kAborting}
#endif
		    ),
    [](const testing::TestParamInfo<Long_Path_Row> &info) { return std::string(info.param.name); });

// The status line's tip: the log's first lines, read as the status is.
struct Tip_Row {
	const char *name;
	const char *scasm;
	std::string log;
	std::string tip;
	const char *posix_only = nullptr;
};

std::string Numbered_Lines(int from, int to, const char *end)
{
	std::string lines;
	for (int i = from; i <= to; ++i)
		lines += (i > from ? end : "") + std::string("line ") + std::to_string(i);
	return lines;
}

class Sequence_Tip_Test : public Sequence_Fixture, public testing::WithParamInterface<Tip_Row> {};

TEST_P(Sequence_Tip_Test, ShowsTheLogsFirstLines)
{
	const Tip_Row &row = GetParam();
#ifdef _WIN32
	if (row.posix_only)
		GTEST_SKIP() << row.posix_only;
#endif
	Provide("Scasm", Fake(row.scasm));
	Write_File(work_ / "src.asm", "01 02\n");
	if (!row.log.empty())
		Write_File(work_ / "fake-log", row.log);

	Convert("src.asm", "out.mdl");
	ASSERT_TRUE(Drive_Until([&] { return !view_.errors.empty() || view_.Idle(); }));

	EXPECT_EQ(view_.tip, row.tip);
}

INSTANTIATE_TEST_SUITE_P(
    Logs, Sequence_Tip_Test,
    testing::Values(
	Tip_Row{"several_lines", "scasm_late", "first\r\nsecond\r\n\r\nfourth\r\n",
		"first\nsecond\n\nfourth"},
	Tip_Row{"one_line", "scasm_late", "only line\r\n", "only line"},
	// Twenty lines at most, each of 160 characters at most, the mark of
	// a cut included.
	Tip_Row{"more_lines_than_shown", "scasm_late", Numbered_Lines(1, 25, "\r\n"),
		Numbered_Lines(1, 20, "\n")},
	Tip_Row{"a_line_too_long", "scasm_late", std::string(200, 'w') + "\r\nnext\r\n",
		std::string(159, 'w') + "\u2026\nnext"},
	// A format character's form where the line is cut goes with the cut.
	Tip_Row{"a_line_too_long_cut_inside_a_shown_form", "scasm_late",
		std::string(152, 'w') + "\u202e" + std::string(50, 'w') + "\r\n",
		std::string(152, 'w') + "\u2026"},
	Tip_Row{"a_line_too_long_cut_after_a_shown_form", "scasm_late",
		std::string(151, 'w') + "\u202e" + std::string(50, 'w') + "\r\n",
		std::string(151, 'w') + "<U+202E>\u2026"},
	// A line feed alone is text, as in the status; Ctrl-Z ends the log.
	Tip_Row{"line_feeds_and_an_end_mark", "scasm_late", "a\nb\r\nc\x1a\r\nhidden\r\n",
		"a\nb\nc"},
	Tip_Row{"log_without_end", "scasm_zero_log", "", "",
		"a log without end is a link to /dev/zero"}),
    [](const testing::TestParamInfo<Tip_Row> &info) { return std::string(info.param.name); });

// What others write reaches the window as text, whole and true: every byte
// kept, controls shown rather than obeyed, format characters by their code
// points, what is not UTF-8 shown as U+FFFD, and every cut between
// characters. Only the fields a row names are checked.
struct Words_Row {
	const char *name;
	const char *scasm;
	const char *corvane;
	// What "fake-log" and "fake-output" hold for the fakes.
	std::string log;
	std::string output;
	std::optional<std::string> message;
	std::optional<std::string> status;
	std::optional<std::string> tip;
	size_t limit = 32767;
	// The signal the fakes then end by, where one is named ("fake-signal").
	const char *signal = nullptr;
};

class Sequence_Words_Test : public Sequence_Fixture,
			    public testing::WithParamInterface<Words_Row> {};

TEST_P(Sequence_Words_Test, ShowsWhatOthersWriteAsText)
{
	const Words_Row &row = GetParam();
#ifdef _WIN32
	if (row.signal)
		GTEST_SKIP() << "a Windows program is not ended by a signal";
#endif
	Provide("Scasm", Fake(row.scasm));
	Provide("Corvane", row.corvane ? Fake(row.corvane) : CORVANE_PATH);
	Write_File(work_ / "src.asm", "01 02\n");
	Write_File(work_ / "fake-log", row.log);
	Write_File(work_ / "fake-output", row.output);
	if (row.signal)
		Write_File(work_ / "fake-signal", row.signal);
	view_.limit = row.limit;

	Convert("src.asm", "out.mdl");
	ASSERT_TRUE(Drive_Until([&] { return !view_.errors.empty() && view_.Idle(); }));

	if (row.message) {
		EXPECT_EQ(view_.errors[0], *row.message);
	}
	if (row.status) {
		EXPECT_EQ(view_.status, *row.status);
	}
	if (row.tip) {
		EXPECT_EQ(view_.tip, *row.tip);
	}
}

std::string Repeated(const std::string &text, size_t times)
{
	std::string repeated;
	for (size_t i = 0; i < times; ++i)
		repeated += text;
	return repeated;
}

using namespace std::string_literals;
// The two lines before the last an assembler wrote, which a row then gives.
const std::string kNoLog =
    expected::Box({expected::kNoLog, expected::Exit_Status_Then(3)}) + "\n";

INSTANTIATE_TEST_SUITE_P(
    Words, Sequence_Words_Test,
    testing::Values(
	// The real error comes after a zero byte.
	Words_Row{"zero_byte_in_the_words", "fails_saying", nullptr, "",
		  "first line\nsecond \0 with a zero\nthird: the real error is here\n"s,
		  kNoLog + "first line\nsecond ^@ with a zero\nthird: the real error is here."},
	// A title set, the screen cleared, the other screen taken.
	Words_Row{"terminal_controls", "fails_saying", nullptr, "",
		  "\x1b]0;owned\x07\x1b[2J\x1b[?1049hgone\n",
		  kNoLog + "^[]0;owned^G^[[2J^[[?1049hgone."},
	Words_Row{"c1_control_and_del", "fails_saying", nullptr, "",
		  "csi \xc2\x9b" "2J del \x7f tab\tkept\n", kNoLog + "csi M-^[2J del ^? tab\tkept."},
	// One U+FFFD for each piece that is not UTF-8, however long.
	Words_Row{"not_utf8", "fails_saying", nullptr, "",
		  "bad \xff\xfe, cut \xe6\xbc, surrogate \xed\xa0\x80 end\n",
		  kNoLog + "bad \ufffd\ufffd, cut \ufffd, surrogate \ufffd\ufffd\ufffd end."},
	// Format characters that would reorder, break or hide what follows.
	Words_Row{"format_characters_in_the_words", "fails_saying", nullptr, "",
		  "name \u202egpj.exe \u2067iso\u2069 zw\u200bsp\u2028line\ufeff tag\U000e0041\n",
		  kNoLog + "name <U+202E>gpj.exe <U+2067>iso<U+2069> zw<U+200B>sp<U+2028>line"
			   "<U+FEFF> tag<U+E0041>."},
	// A carriage return ends a line only before a line feed.
	Words_Row{"carriage_returns", "fails_saying", nullptr, "", "cr lf\r\nlone\rcr\r\n",
		  kNoLog + "cr lf\nlone^Mcr."},
	// The last lines that are not blank, as many as the box has room for.
	Words_Row{"trailing_blank_lines", "fails_saying", nullptr, "", "words\n \t\n\t\n\n",
		  kNoLog + "words."},
	Words_Row{"words_that_just_fit", "fails_saying", nullptr, "", Numbered_Lines(1, 8, "\n"),
		  kNoLog + Numbered_Lines(1, 8, "\n") + "."},
	Words_Row{"one_line_more_than_fits", "fails_saying", nullptr, "",
		  Numbered_Lines(1, 9, "\n"), kNoLog + "\u2026" + Numbered_Lines(2, 9, "\n") + "."},
	// Kept as the last 64 KiB, which begin inside a character.
	Words_Row{"words_cut_inside_a_character", "fails_saying", nullptr, "",
		  "a" + Repeated("\u00e9", 35000) + "\n",
		  kNoLog + Repeated("\u00e9", 158) + "\u2026."},
	Words_Row{"converters_message", "scasm_late", "fails_saying", "",
		  "\nData.dat \x1b[31mred\x1b[0m \0 zero"s, "Data.dat ^[[31mred^[[0m ^@ zero."},
	Words_Row{"converters_message_with_format_characters", "scasm_late", "fails_saying", "",
		  "\nData.dat \u202egpj.exe\u2029 \u061c\u200f",
		  "Data.dat <U+202E>gpj.exe<U+2029> <U+061C><U+200F>."},
	// Its words say what went wrong, however it then ended: a signal too.
	Words_Row{"converters_message_before_a_signal", "scasm_late", "fails_saying", "",
		  "\nFake Corvane: out.mdl half written", "Fake Corvane: out.mdl half written.",
		  std::nullopt, std::nullopt, 32767, "15"},
	// The full stop after a cut still within the line's 160 characters.
	Words_Row{"full_stop_after_a_cut", "scasm_late", "fails_saying", "",
		  "\n" + std::string(300, 'x'), std::string(158, 'x') + "\u2026."},
	Words_Row{"message_cut_inside_a_shown_form", "scasm_late", "fails_saying", "",
		  "\n" + std::string(152, 'x') + "\u202e" + std::string(100, 'x'),
		  std::string(152, 'x') + "\u2026."},
	// The status line ends at a zero byte, as it always has.
	Words_Row{"log_line_with_controls", "scasm_log_only", nullptr,
		  "\x1b[2Jtitle\x07\0 after\r\nsecond \x1b\r\n"s, "",
		  expected::Box({expected::No_Bgl("^[[2Jtitle^G"), expected::Exit_Status(1)}),
		  "^[[2Jtitle^G",
		  "^[[2Jtitle^G\nsecond ^["},
	Words_Row{"log_line_with_format_characters", "scasm_log_only", nullptr,
		  "cannot open \u202egpj.exe\u2028next\r\nsecond \u2066x\u2069\u200d\r\n", "",
		  expected::Box({expected::No_Bgl("cannot open <U+202E>gpj.exe<U+2028>next"),
				 expected::Exit_Status(1)}),
		  "cannot open <U+202E>gpj.exe<U+2028>next",
		  "cannot open <U+202E>gpj.exe<U+2028>next\nsecond <U+2066>x<U+2069><U+200D>"},
	Words_Row{"log_line_not_utf8", "scasm_log_only", nullptr, "a\xc3(b\r\n", "", std::nullopt,
		  "a\ufffd(b"},
	// The field's limit: a character it would cut is left out whole.
	Words_Row{"status_at_the_limit", "scasm_log_only", nullptr, "abc\u00e9\r\n", "",
		  std::nullopt, "abc\u00e9", std::nullopt, 5},
	Words_Row{"status_one_byte_past_the_limit", "scasm_log_only", nullptr, "abc\u00e9\r\n", "",
		  std::nullopt, "abc", std::nullopt, 4},
	Words_Row{"status_of_wide_characters_past_the_limit", "scasm_log_only", nullptr,
		  "\u6f22\u6f22\u6f22\r\n", "", std::nullopt, "\u6f22\u6f22", std::nullopt, 7},
	// Shown, the controls take more of the field than they took of the log.
	Words_Row{"status_shown_wider_than_the_field", "scasm_log_only", nullptr,
		  "\x1b\x1b\x1b\x1b\x1b\x1b\r\n", "", std::nullopt, "^[^[^[^[^[", std::nullopt, 10},
	// The form of a control or a format character is kept whole: "^" or
	// "<U+202" alone would read as text of the log's.
	Words_Row{"status_keeps_a_control_shown_whole", "scasm_log_only", nullptr,
		  "\x1b\x1b\x1b\r\n", "", std::nullopt, "^[^[", std::nullopt, 5},
	Words_Row{"status_of_a_shown_format_character_at_the_limit", "scasm_log_only", nullptr,
		  "ab\u202e\r\n", "", std::nullopt, "ab<U+202E>", std::nullopt, 10},
	Words_Row{"status_of_a_shown_format_character_past_the_limit", "scasm_log_only", nullptr,
		  "ab\u202e\r\n", "", std::nullopt, "ab", std::nullopt, 9},
	Words_Row{"status_of_characters_past_u_ffff", "scasm_log_only", nullptr,
		  "\x1b\U0001F600\U0001F600\r\n", "", std::nullopt, "^[\U0001F600", std::nullopt, 5},
	Words_Row{"tip_line_of_wide_characters", "scasm_log_only", nullptr,
		  Repeated("\u6f22", 200) + "\r\n", "", std::nullopt, Repeated("\u6f22", 200),
		  Repeated("\u6f22", 159) + "\u2026"}),
    [](const testing::TestParamInfo<Words_Row> &info) { return std::string(info.param.name); });

#ifndef _WIN32
// A worker the assembler started still holds its output once the assembler
// has ended, and says the last words a while later: they are waited for,
// up to the view's bound, which here no honest run comes near.
TEST_F(Sequence_Fixture, WaitsForTheLastWordsOfWhatTheAssemblerLeft)
{
	Provide("Scasm", Fake("scasm_late_words"));
	Write_File(work_ / "src.asm", "01 02\n");
	view_.last_words_ms = 600000;

	Convert("src.asm", "out.mdl");
	ASSERT_TRUE(Drive_Until([&] { return !view_.errors.empty() && view_.Idle(); }));
	EXPECT_EQ(view_.errors[0], kNoLog + "the worker's last words.");
}
#endif

// A working folder too long for the box's line: it is cut in its middle, and
// what the message says after it stays whole.
TEST_F(Sequence_Fixture, TemplateRefusalEndsWholeInALongFolder)
{
	fs::path deep = work_ / std::string(80, 'a') / std::string(80, 'b');
	fs::create_directories(deep);
	fs::current_path(deep);

	Convert("src.asm", "out.mdl");

	ASSERT_EQ(view_.errors.size(), 1u);
	const std::string &text = view_.errors[0];
	const std::string end = expected::Template_Needed();
	EXPECT_EQ(text.rfind(expected::kNoTemplateIn, 0), 0u) << text;
	EXPECT_EQ(text.substr(text.size() - std::min(text.size(), end.size())), end) << text;
	EXPECT_NE(text.find("\u2026" + std::string(40, 'b')), std::string::npos)
	    << "the folder's end is gone: " << text;
	EXPECT_EQ(text.find('\n'), std::string::npos) << text;
	EXPECT_LE(text.size(), 160u + 2) << text; // one "…" of three bytes
}

// A child the window cannot watch would run on unseen, with nothing left to
// end it: it is ended at once and the run is over.
struct Unwatched_Row {
	const char *name;
	Sequence_Child child;
	const char *scasm;
	const char *corvane;
	// Whatever the window's watch throws is reported.
	Recording_View::Thrown thrown = Recording_View::Thrown::action;
	const char *message = expected::kCannotWatch;
};

class Sequence_Unwatched_Test : public Sequence_Fixture,
				public testing::WithParamInterface<Unwatched_Row> {};

TEST_P(Sequence_Unwatched_Test, EndsTheChildAndTheRun)
{
	const Unwatched_Row &row = GetParam();
	Provide("Scasm", Fake(row.scasm));
	Provide("Corvane", Fake(row.corvane));
	Write_File(work_ / "src.asm", "01 02\n");
	view_.unwatchable = row.child;
	view_.thrown = row.thrown;

	Convert("src.asm", "out.mdl");
	ASSERT_TRUE(Drive_Until([&] { return !view_.errors.empty(); }));

	EXPECT_EQ(view_.errors[0], row.message);
	EXPECT_TRUE(view_.Idle());
	// An assembler not yet seen to end is given its grace first, and may
	// write meanwhile.
	if (view_.timers.contains(Sequence_Timer::group_grace))
		Fire(Sequence_Timer::group_grace);
	EXPECT_TRUE(Folder_Free()) << "the run that failed still holds the folder";
	// Ended as the watch failed, before the failure was told: it neither
	// runs on nor will write.
	ASSERT_TRUE(view_.unwatched_end.has_value());
	EXPECT_TRUE(view_.unwatched_end->Ended())
	    << (row.child == Sequence_Child::scasm ? "the assembler runs on" : "the converter runs on");
	EXPECT_FALSE(fs::exists(work_ / "out.mdl")) << "the converter ran on";
}

INSTANTIATE_TEST_SUITE_P(
    Children, Sequence_Unwatched_Test,
    testing::Values(Unwatched_Row{"assembler", Sequence_Child::scasm, "scasm_hang", "corvane_slow"},
		    Unwatched_Row{"converter", Sequence_Child::corvane, "scasm_late",
				  "corvane_slow"},
		    Unwatched_Row{"assembler_no_thread", Sequence_Child::scasm, "scasm_hang",
				  "corvane_slow", Recording_View::Thrown::system,
				  "Cannot start a thread: Resource temporarily unavailable."},
		    Unwatched_Row{"converter_out_of_memory", Sequence_Child::corvane,
				  "scasm_late", "corvane_slow", Recording_View::Thrown::memory,
				  "Out of memory."}),
    [](const testing::TestParamInfo<Unwatched_Row> &info) { return std::string(info.param.name); });

// A click on Convert while the assembler runs: a Cancel, unless it is the
// second click of a double click.
struct Cancel_Row {
	const char *name;
	int double_click_ms;
	bool cancels;
};

class Sequence_Cancel_Test : public Sequence_Fixture,
			     public testing::WithParamInterface<Cancel_Row> {};

TEST_P(Sequence_Cancel_Test, EndsTheAssemblerUnlessDoubleClicked)
{
	const Cancel_Row &row = GetParam();
	Provide("Scasm", Fake("scasm_hang"));
	Convert("src.asm", "out.mdl");
	ASSERT_TRUE(view_.cancel && view_.busy);
	ASSERT_TRUE(Drive_Until([&] { return test_fakes::Last_Called(work_) > 0; }));
	long pid = test_fakes::Last_Called(work_);

	view_.double_click_ms = row.double_click_ms;
	Run().Convert_Clicked();

	EXPECT_TRUE(view_.errors.empty());
	if (!row.cancels) {
		EXPECT_TRUE(view_.cancel && view_.busy);
		EXPECT_FALSE(view_.timers.contains(Sequence_Timer::group_grace));
		EXPECT_TRUE(test_fakes::Is_Running(pid));
		return;
	}
	EXPECT_TRUE(view_.Idle());
#ifdef _WIN32
	// No signal asks a Windows program to tidy up: its job is ended at
	// once, with no grace to wait for.
	EXPECT_FALSE(view_.timers.contains(Sequence_Timer::group_grace));
#else
	// Asked to end, it may tidy up; the grace's end kills what is left.
	Fire(Sequence_Timer::group_grace);
#endif
	EXPECT_FALSE(test_fakes::Is_Running(pid));
	EXPECT_FALSE(view_.closed);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, Sequence_Cancel_Test,
    testing::Values(Cancel_Row{"single_click", 0, true},
		    Cancel_Row{"second_click_of_a_double_click", 3600000, false}),
    [](const testing::TestParamInfo<Cancel_Row> &info) { return std::string(info.param.name); });

// Exit in each stage: at once when idle, after the assembler's grace (at
// once on Windows, which ends the assembler without one), or once the
// converter has finished; Test.bgl deleted each time.
enum class Exit_When { idle, assembling, converting };

struct Exit_Row {
	const char *name;
	Exit_When when;
	// Test.bgl a link to nowhere, which is deleted as any file of that
	// name is.
	bool dangling_link = false;
};

class Sequence_Exit_Test : public Sequence_Fixture, public testing::WithParamInterface<Exit_Row> {};

TEST_P(Sequence_Exit_Test, ClosesAndDeletesTestBgl)
{
	const Exit_Row &row = GetParam();
	Provide("Scasm", Fake(row.when == Exit_When::assembling ? "scasm_hang" : "scasm_late"));
	Provide("Corvane", Fake("corvane_slow"));
	if (row.when != Exit_When::idle) {
		Convert("src.asm", "out.mdl");
		// The converter may start while the assembler, its files
		// released, is still on its way out; its end is let through
		// first, so that Exit meets only the converter.
		ASSERT_TRUE(Drive_Until([&] {
			return row.when == Exit_When::assembling
				       ? test_fakes::Last_Called(work_) > 0
				       : view_.watched.contains(Sequence_Child::corvane) &&
						 !view_.watched.contains(Sequence_Child::scasm);
		}));
	}
	if (row.dangling_link)
		fs::create_symlink("no-such-target", work_ / "Test.bgl");
	else
		Write_File(work_ / "Test.bgl", fake::Bgl_With("x"));

	Run().Exit_Clicked();

	switch (row.when) {
	case Exit_When::idle:
		break;
	case Exit_When::assembling:
#ifdef _WIN32
		EXPECT_FALSE(view_.timers.contains(Sequence_Timer::group_grace));
#else
		EXPECT_FALSE(view_.closed);
		EXPECT_TRUE(view_.buttons_disabled);
		Fire(Sequence_Timer::group_grace);
#endif
		break;
	case Exit_When::converting:
		EXPECT_FALSE(view_.closed);
		EXPECT_TRUE(view_.buttons_disabled);
		EXPECT_TRUE(view_.timers.contains(Sequence_Timer::corvane_grace));
		ASSERT_TRUE(Drive_Until([&] { return view_.closed; }));
		EXPECT_EQ(Read_File(work_ / "out.mdl"), "converted");
		// The converter's end gave the window back nothing to press.
		EXPECT_FALSE(view_.enabled) << "Convert came back on while Exit waited";
		EXPECT_FALSE(view_.timers.contains(Sequence_Timer::corvane_grace));
		break;
	}
	EXPECT_TRUE(view_.closed);
	EXPECT_TRUE(view_.errors.empty());
	EXPECT_FALSE(fs::exists(fs::symlink_status(work_ / "Test.bgl")));
	EXPECT_FALSE(fs::exists(work_ / "test.bgl"));
}

INSTANTIATE_TEST_SUITE_P(
    Stages, Sequence_Exit_Test,
    testing::Values(Exit_Row{"idle", Exit_When::idle},
		    Exit_Row{"assembling", Exit_When::assembling},
		    Exit_Row{"converting", Exit_When::converting}
#ifndef _WIN32
		    // Wine makes no symbolic links.
		    , Exit_Row{"idle_with_a_dangling_link", Exit_When::idle, true}
#endif
		    ),
    [](const testing::TestParamInfo<Exit_Row> &info) { return std::string(info.param.name); });

#ifndef _WIN32
// Exit while the converter runs and an assembler that released its files
// still lingers: the assembler is asked to end and given its grace, and the
// window closes only once that grace is over, not when the converter ends.
TEST_F(Sequence_Fixture, ExitWaitsOutTheAssemblersGraceAfterTheConverter)
{
	Provide("Scasm", Fake("scasm_linger"));
	Provide("Corvane", Fake("corvane_slow"));
	Convert("src.asm", "out.mdl");
	ASSERT_TRUE(Drive_Until([&] {
		return view_.watched.contains(Sequence_Child::corvane) &&
		       view_.watched.contains(Sequence_Child::scasm);
	}));

	Run().Exit_Clicked();
	EXPECT_TRUE(view_.timers.contains(Sequence_Timer::group_grace));
	ASSERT_TRUE(Drive_Until([&] { return !view_.watched.contains(Sequence_Child::corvane); }));

	EXPECT_EQ(Read_File(work_ / "out.mdl"), "converted");
	EXPECT_FALSE(view_.closed) << "closed within the assembler's grace";
	EXPECT_FALSE(view_.enabled);
	EXPECT_FALSE(Folder_Free()) << "freed while the assembler may still write";
	Fire(Sequence_Timer::group_grace);
	EXPECT_TRUE(view_.closed);
	EXPECT_TRUE(view_.errors.empty());
	EXPECT_FALSE(fs::exists(work_ / "test.bgl"));
	EXPECT_TRUE(Folder_Free()) << "the window closed with the folder held";
}

// The same, and the converter fails: its box comes up while the assembler
// is still in its grace, and the grace ends in the box's own event loop.
// Nothing is left for Exit to wait on then but the box: the window closes
// once the box is dismissed, never under it. (Windows ends the assembler at
// once, with no grace left to end under a box.)
TEST_F(Sequence_Fixture, ExitWaitsForTheBoxAnAssemblersGraceEndsUnder)
{
	Provide("Scasm", Fake("scasm_linger"));
	Provide("Corvane", Fake("corvane_slow"));
	Convert("src.asm", "no-such-folder/out.mdl");
	ASSERT_TRUE(Drive_Until([&] {
		return view_.watched.contains(Sequence_Child::corvane) &&
		       view_.watched.contains(Sequence_Child::scasm);
	}));
	Run().Exit_Clicked();
	ASSERT_TRUE(view_.timers.contains(Sequence_Timer::group_grace));

	view_.while_shown = [&] { Fire(Sequence_Timer::group_grace); };
	ASSERT_TRUE(Drive_Until([&] { return !view_.errors.empty(); }));

	EXPECT_FALSE(view_.timers.contains(Sequence_Timer::group_grace))
	    << "the grace did not end while the box was up";
	EXPECT_FALSE(view_.closed_at_report[0]) << "the window closed under the box";
	EXPECT_TRUE(view_.closed) << "the window stayed once the box was dismissed";
	EXPECT_EQ(view_.errors.size(), 1u);
	EXPECT_FALSE(fs::exists(work_ / "test.bgl"));
	EXPECT_TRUE(Folder_Free()) << "the window closed with the folder held";
}

// Convert again while the cancelled assembler is in its grace: the folder
// is this window's own still, so the new run ends the old assembler and
// starts, rather than wait on itself.
TEST_F(Sequence_Fixture, ConvertInTheCancelledAssemblersGraceStartsTheRun)
{
	Provide("Scasm", Fake("scasm_hang"));
	Write_File(work_ / "src.asm", "01 02\n");
	Convert("src.asm", "out.mdl");
	ASSERT_TRUE(Drive_Until([&] { return test_fakes::Last_Called(work_) > 0; }));
	Run().Convert_Clicked();
	ASSERT_TRUE(view_.timers.contains(Sequence_Timer::group_grace));

	Provide("Scasm", Fake("scasm_late"));
	Run().Convert_Clicked();
	ASSERT_TRUE(Drive_Until([&] { return !view_.errors.empty() || view_.Idle(); }));
	EXPECT_TRUE(view_.errors.empty()) << view_.errors[0];
	EXPECT_TRUE(fs::exists(work_ / "out.mdl"));
}
#endif

// The close box ends the assembler but deletes nothing.
TEST_F(Sequence_Fixture, ClosingTheWindowKeepsTestBgl)
{
	Provide("Scasm", Fake("scasm_late"));
	Convert("src.asm", "out.mdl");
	ASSERT_TRUE(Drive_Until([&] { return view_.Idle(); }));
	ASSERT_TRUE(view_.errors.empty());

	Run().Window_Closing();

	EXPECT_TRUE(fs::exists(work_ / "test.bgl"));
	EXPECT_FALSE(view_.closed);
}

// One conversion at a time in a folder. A view without a window waits for
// the folder, says so once and deletes nothing meanwhile; what ends the
// wait is a row.
enum class Wait_End { folder_freed, cancel, interrupt, exit, folder_unreadable };

struct Wait_Row {
	const char *name;
	Wait_End end;
};

class Sequence_Wait_Test : public Sequence_Fixture, public testing::WithParamInterface<Wait_Row> {};

TEST_P(Sequence_Wait_Test, TouchesNothingUntilTheFolderIsFree)
{
	const Wait_Row &row = GetParam();
	Provide("Scasm", Fake("scasm_late"));
	Write_File(work_ / "src.asm", "01 02\n");
	Write_File(work_ / "Test.bgl", "the other run's");
	Hold_Folder();
	view_.waits = true;

#ifndef _WIN32
	size_t descriptors = Open_Descriptors();
#endif
	Convert("src.asm", "out.mdl");
	// A few of its looks at the folder, all refused.
	for (int i = 0; i < 3; i++)
		Run().Timer_Fired(Sequence_Timer::poll);
#ifndef _WIN32
	EXPECT_EQ(Open_Descriptors(), descriptors) << "a look at the folder left a descriptor open";
#endif

	ASSERT_EQ(view_.told.size(), 1u);
	EXPECT_EQ(view_.told[0], expected::Waiting_For_The_Folder(Utf8_Of(fs::current_path())));
	EXPECT_TRUE(view_.cancel) << "nothing stops the wait";
	EXPECT_TRUE(view_.timers.contains(Sequence_Timer::poll));
	EXPECT_TRUE(view_.errors.empty());
	EXPECT_EQ(Read_File(work_ / "Test.bgl"), "the other run's");
	EXPECT_FALSE(fs::exists(work_ / "fake-args")) << "the assembler was started";

	switch (row.end) {
	case Wait_End::folder_freed:
		held_.Release();
		ASSERT_TRUE(Drive_Until([&] { return view_.Idle(); }));
		EXPECT_TRUE(view_.errors.empty());
		EXPECT_TRUE(fs::exists(work_ / "out.mdl"));
		return;
	case Wait_End::cancel:
		Run().Convert_Clicked();
		break;
	case Wait_End::interrupt:
		Run().Interrupted();
		break;
	case Wait_End::exit:
		Run().Exit_Clicked();
		EXPECT_TRUE(view_.closed);
		break;
	case Wait_End::folder_unreadable:
#ifdef _WIN32
		GTEST_SKIP() << "a folder that may be written but not read is Linux's";
#else
		// Made a drop folder while the run waits, and looked at as
		// someone who may not read it: the run ends there, refused.
		if (geteuid() != 0)
			GTEST_SKIP() << "the folder is the test user's own, who may read it";
		testing_support::Set_File_Mode(work_, 01733);
		As_Nobody([&] { Run().Timer_Fired(Sequence_Timer::poll); });
		ASSERT_EQ(view_.errors.size(), 1u);
		EXPECT_EQ(With_Full_Stop(view_.errors[0]),
			  expected::Folder_Cannot_Be_Held(Utf8_Of(fs::current_path()),
							  expected::kFolderNotReadable));
		EXPECT_TRUE(view_.Idle());
		EXPECT_EQ(Read_File(work_ / "Test.bgl"), "the other run's");
		EXPECT_FALSE(fs::exists(work_ / "fake-args")) << "the assembler was started";
		return;
#endif
	}
	EXPECT_TRUE(view_.Idle());
	EXPECT_TRUE(view_.errors.empty());
	EXPECT_EQ(Read_File(work_ / "Test.bgl"), "the other run's")
	    << "the other run's Test.bgl was deleted";
	EXPECT_FALSE(fs::exists(work_ / "fake-args"));
	held_.Release();
	EXPECT_TRUE(Folder_Free()) << "the wait left the folder held";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, Sequence_Wait_Test,
    testing::Values(Wait_Row{"folder_freed", Wait_End::folder_freed},
		    Wait_Row{"cancel", Wait_End::cancel}, Wait_Row{"interrupt", Wait_End::interrupt},
		    Wait_Row{"exit", Wait_End::exit},
		    Wait_Row{"folder_made_unreadable", Wait_End::folder_unreadable}),
    [](const testing::TestParamInfo<Wait_Row> &info) { return std::string(info.param.name); });

// The folder is held from before the assembler's files are deleted until
// the run is over, however it ends; then it is free.
struct Hold_Row {
	const char *name;
	const char *scasm;
	const char *corvane = "corvane_slow";
	const char *output = "out.mdl";
	// Cancelled while the assembler runs.
	bool cancel = false;
	// The run fails before the converter, or at its end.
	bool fails_early = false;
	bool fails = false;
};

class Sequence_Hold_Test : public Sequence_Fixture, public testing::WithParamInterface<Hold_Row> {};

TEST_P(Sequence_Hold_Test, HoldsTheFolderForTheWholeRun)
{
	const Hold_Row &row = GetParam();
	Provide("Scasm", Fake(row.scasm));
	Provide("Corvane", Fake(row.corvane));
	Write_File(work_ / "src.asm", "01 02\n");

	Convert("src.asm", row.output);
	EXPECT_FALSE(Folder_Free()) << "free while the assembler runs";
	if (row.cancel) {
		ASSERT_TRUE(Drive_Until([&] { return test_fakes::Last_Called(work_) > 0; }));
		Run().Convert_Clicked();
	} else {
		ASSERT_TRUE(Drive_Until([&] {
			return view_.watched.contains(Sequence_Child::corvane) || !view_.errors.empty();
		}));
		EXPECT_EQ(Folder_Free(), row.fails_early) << "the converter runs with the folder free";
	}
	ASSERT_TRUE(Drive_Until([&] { return view_.Idle(); }));
	EXPECT_EQ(view_.errors.empty(), !row.fails);
	// An assembler asked to end may still write: the folder stays held
	// until its grace is over (Windows ends it at once, with no grace).
	if (view_.timers.contains(Sequence_Timer::group_grace)) {
		EXPECT_FALSE(Folder_Free()) << "freed while the assembler may still write";
		Fire(Sequence_Timer::group_grace);
	}
	EXPECT_TRUE(Folder_Free()) << "the run is over and holds the folder still";
}

INSTANTIATE_TEST_SUITE_P(
    Ends, Sequence_Hold_Test,
    testing::Values(Hold_Row{.name = "converted", .scasm = "scasm_late"},
		    Hold_Row{.name = "converter_failed", .scasm = "scasm_late",
			     .output = "no-such-folder/out.mdl", .fails = true},
		    Hold_Row{.name = "assembler_failed", .scasm = "scasm_silent",
			     .fails_early = true, .fails = true},
		    Hold_Row{.name = "cancelled", .scasm = "scasm_hang", .cancel = true},
		    // It released its files, and lingers on past the converter.
		    Hold_Row{.name = "assembler_lingers", .scasm = "scasm_linger"}),
    [](const testing::TestParamInfo<Hold_Row> &info) { return std::string(info.param.name); });

#ifndef _WIN32
// A file system that offers no lock (some network ones): the run goes on,
// in a window as without one, rather than wait for or refuse a run that
// nobody can be seen to hold; it says so once, and Test.bgl goes after it
// as after any run that wrote the MDL. On Windows such a folder takes no
// new file, so no run converts there either.
struct No_Lock_Row {
	const char *name;
	// A view that waits while another run holds the folder, as one
	// without a window does.
	bool waits;
};

class Sequence_No_Lock_Test : public Sequence_Fixture,
			      public testing::WithParamInterface<No_Lock_Row> {
protected:
	void TearDown() override
	{
		flock_refused = false;
		Sequence_Fixture::TearDown();
	}
};

TEST_P(Sequence_No_Lock_Test, ConvertsAndSaysOnceThatTheFolderIsNotHeld)
{
	const No_Lock_Row &row = GetParam();
	Provide("Scasm", Fake("scasm_late"));
	Write_File(work_ / "src.asm", "01 02\n");
	view_.waits = row.waits;
	flock_refused = true;

	Convert("src.asm", "out.mdl");
	ASSERT_TRUE(Drive_Until([&] { return !view_.errors.empty() || view_.Idle(); }));

	EXPECT_TRUE(view_.errors.empty()) << view_.errors[0];
	EXPECT_TRUE(view_.told.empty()) << "waited for a folder nobody holds: " << view_.told[0];
	EXPECT_EQ(view_.warned, std::vector<std::string>{expected::Folder_Not_Held(
				    Utf8_Of(fs::current_path()), "No locks available")});
	EXPECT_TRUE(fs::exists(work_ / "out.mdl"));
	// The window's Exit deletes it; a run without one, once it has
	// converted.
	if (row.waits) {
		Run().Delete_Test_Bgl();
	} else {
		Run().Exit_Clicked();
		EXPECT_TRUE(view_.closed);
	}
	EXPECT_FALSE(fs::exists(work_ / "test.bgl")) << "Test.bgl was left as another run's";
}

INSTANTIATE_TEST_SUITE_P(
    Views, Sequence_No_Lock_Test,
    testing::Values(No_Lock_Row{"window", false}, No_Lock_Row{"without_a_window", true}),
    [](const testing::TestParamInfo<No_Lock_Row> &info) { return std::string(info.param.name); });
#endif

// An earlier run's log that cannot be deleted ends the run as its BGL does:
// left there, it would be shown as this run's status.
TEST_F(Sequence_Fixture, RefusesALogItCannotDelete)
{
	Provide("Scasm", Fake("scasm_late"));
	Write_File(work_ / "src.asm", "01 02\n");
	Write_File(work_ / "Scaerror.log", "an earlier status\r\n");
	std::string folder = Utf8_Of(fs::current_path());
#ifdef _WIN32
	testing_support::Held_File holder(work_ / "Scaerror.log");
	if (!holder.Why_Not().empty())
		GTEST_SKIP() << holder.Why_Not();
	Convert("src.asm", "out.mdl");
#else
	if (geteuid() != 0)
		GTEST_SKIP() << "the folder is the test user's own, who may delete in it";
	testing_support::Set_File_Mode(work_, 0755);
	As_Nobody([&] { Convert("src.asm", "out.mdl"); });
#endif
	ASSERT_EQ(view_.errors.size(), 1u);
	EXPECT_EQ(With_Full_Stop(view_.errors[0]),
		  expected::Cannot_Delete("Scaerror.log", folder, Unreadable_Reason(), true));
	EXPECT_TRUE(view_.Idle());
	EXPECT_FALSE(fs::exists(work_ / "fake-args")) << "the assembler was started";
	EXPECT_TRUE(Folder_Free()) << "the refused run holds the folder still";
}

// The lock file a killed run left, known by what it holds, is taken over,
// and goes with the run.
TEST_F(Sequence_Fixture, TakesOverTheLockAKilledRunLeft)
{
	Provide("Scasm", Fake("scasm_late"));
	Write_File(work_ / "src.asm", "01 02\n");
	Write_File(work_ / "Pemberlin.lock", expected::kLockMark);
	Convert("src.asm", "out.mdl");
	ASSERT_TRUE(Drive_Until([&] { return !view_.errors.empty() || view_.Idle(); }));
	EXPECT_TRUE(view_.errors.empty()) << view_.errors[0];
	EXPECT_TRUE(fs::exists(work_ / "out.mdl"));
	EXPECT_FALSE(fs::exists(work_ / "Pemberlin.lock")) << "the lock outlived the run";
}

// A run of the other system in the same folder holds Pemberlin.lock by a
// lock on its first byte and shares the file: on Linux a Pemberlin.exe
// under Wine, whose server holds a record lock (played by another process),
// on Windows under Wine a Linux Pemberlin (played by another handle, which
// Windows keeps apart from the run's). The window refuses, as for any other
// run, and leaves the file.
#ifdef _WIN32
class Lock_File_Holder {
public:
	Lock_File_Holder()
	{
		file_ = CreateFileW(L"Pemberlin.lock", GENERIC_READ | GENERIC_WRITE,
				    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
				    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
		OVERLAPPED at = {};
		held_ = file_ != INVALID_HANDLE_VALUE &&
			LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
				   0, &at);
	}
	~Lock_File_Holder()
	{
		if (file_ != INVALID_HANDLE_VALUE)
			CloseHandle(file_);
	}
	Lock_File_Holder(const Lock_File_Holder &) = delete;
	Lock_File_Holder &operator=(const Lock_File_Holder &) = delete;
	bool Held() const { return held_; }

private:
	HANDLE file_ = INVALID_HANDLE_VALUE;
	bool held_ = false;
};
#else
class Lock_File_Holder {
public:
	Lock_File_Holder()
	{
		int ready[2];
		if (pipe(ready) != 0)
			return;
		holder_ = fork();
		if (holder_ == 0) {
			int fd = open("Pemberlin.lock", O_RDWR);
			struct flock range = {};
			range.l_type = F_WRLCK;
			range.l_len = 1;
			char held = fd >= 0 && fcntl(fd, F_SETLK, &range) == 0 ? 'y' : 'n';
			if (write(ready[1], &held, 1) != 1)
				_exit(1);
			for (;;)
				pause();
		}
		char held = 0;
		held_ = holder_ > 0 && read(ready[0], &held, 1) == 1 && held == 'y';
		close(ready[0]);
		close(ready[1]);
	}
	~Lock_File_Holder()
	{
		if (holder_ > 0) {
			kill(holder_, SIGKILL);
			waitpid(holder_, nullptr, 0);
		}
	}
	Lock_File_Holder(const Lock_File_Holder &) = delete;
	Lock_File_Holder &operator=(const Lock_File_Holder &) = delete;
	bool Held() const { return held_; }

private:
	pid_t holder_ = -1;
	bool held_ = false;
};
#endif

// And the other way: while a run holds the folder, another process (on
// Linux Wine's server, for a Pemberlin.exe) cannot lock Pemberlin.lock.
TEST_F(Sequence_Fixture, HoldsTheLockFileForTheOtherSystemsRunToSee)
{
	Hold_Folder();
	ASSERT_TRUE(fs::exists(work_ / "Pemberlin.lock"));
	Lock_File_Holder other;
	EXPECT_FALSE(other.Held()) << "another process locked the held folder's lock file";
}

#ifdef _WIN32
// Explorer shows no Pemberlin.lock while a run holds the folder.
TEST_F(Sequence_Fixture, TheLockFileIsHiddenWhileTheFolderIsHeld)
{
	Hold_Folder();
	DWORD attributes = GetFileAttributesW((work_ / "Pemberlin.lock").c_str());
	ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << "Windows error " << GetLastError();
	EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
}
#endif

TEST_F(Sequence_Fixture, RefusesWhileTheOtherSystemsRunHoldsTheLockFile)
{
	Provide("Scasm", Fake("scasm_late"));
	Write_File(work_ / "src.asm", "01 02\n");
	Write_File(work_ / "Pemberlin.lock", expected::kLockMark);
	{
		Lock_File_Holder holder;
		ASSERT_TRUE(holder.Held()) << "the lock file could not be locked";
		Convert("src.asm", "out.mdl");
	}
	ASSERT_EQ(view_.errors.size(), 1u);
	EXPECT_EQ(With_Full_Stop(view_.errors[0]),
		  expected::Folder_Taken(Utf8_Of(fs::current_path())));
	EXPECT_FALSE(fs::exists(work_ / "fake-args")) << "the assembler was started";
	EXPECT_EQ(Read_File(work_ / "Pemberlin.lock"), expected::kLockMark);
}

// Exit beside another run: its Test.bgl is not ours to delete.
TEST_F(Sequence_Fixture, ExitLeavesAnotherRunsTestBgl)
{
	Write_File(work_ / "Test.bgl", "the other run's");
	Hold_Folder();

	Run().Exit_Clicked();

	EXPECT_TRUE(view_.closed);
	EXPECT_EQ(Read_File(work_ / "Test.bgl"), "the other run's");
}

// A converter that does not end within Exit's grace, or an interrupt's, is
// ended and said to be; the earlier output stays as it was.
struct Grace_Row {
	const char *name;
	bool exit;
};

class Sequence_Grace_Test : public Sequence_Fixture, public testing::WithParamInterface<Grace_Row> {};

TEST_P(Sequence_Grace_Test, EndsAStuckConverterAndSaysSo)
{
	const Grace_Row &row = GetParam();
	Provide("Scasm", Fake("scasm_late"));
	Provide("Corvane", Fake("corvane_hang"));
	Write_File(work_ / "src.asm", "01 02\n");
	Write_File(work_ / "out.mdl", "earlier");
	Convert("src.asm", "out.mdl");
	// The assembler, then the converter, each record their number; the
	// assembler's end is let through first.
	ASSERT_TRUE(Drive_Until([&] {
		return test_fakes::Recorded(work_).size() == 2 &&
		       !view_.watched.contains(Sequence_Child::scasm);
	}));
	long converter = test_fakes::Recorded(work_).back();

	if (row.exit)
		Run().Exit_Clicked();
	else
		Run().Interrupted();
	EXPECT_FALSE(view_.closed);
	EXPECT_TRUE(view_.errors.empty());
	Fire(Sequence_Timer::corvane_grace);

	ASSERT_EQ(view_.errors.size(), 1u);
	EXPECT_EQ(With_Full_Stop(view_.errors[0]),
		  expected::Converter_Not_Ended("out.mdl"));
	EXPECT_FALSE(test_fakes::Is_Running(converter));
	EXPECT_EQ(Read_File(work_ / "out.mdl"), "earlier");
	EXPECT_TRUE(Folder_Free());
	// Exit closes the window once the box is dismissed, not under it.
	EXPECT_EQ(view_.closed, row.exit);
	EXPECT_FALSE(view_.closed_at_report[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, Sequence_Grace_Test,
    testing::Values(Grace_Row{"exit", true}, Grace_Row{"interrupt", false}),
    [](const testing::TestParamInfo<Grace_Row> &info) { return std::string(info.param.name); });

// Exit while the converter runs, and the converter then fails: the failure
// is shown before the window closes.
TEST_F(Sequence_Fixture, ExitShowsTheConvertersFailureBeforeClosing)
{
	Provide("Scasm", Fake("scasm_late"));
	Provide("Corvane", Fake("corvane_slow"));
	Write_File(work_ / "src.asm", "01 02\n");
	Convert("src.asm", "no-such-folder/out.mdl");
	// The assembler's end let through first, so that Exit waits on the
	// converter alone.
	ASSERT_TRUE(Drive_Until([&] {
		return view_.watched.contains(Sequence_Child::corvane) &&
		       !view_.watched.contains(Sequence_Child::scasm);
	}));

	Run().Exit_Clicked();
	ASSERT_TRUE(Drive_Until([&] { return view_.closed; }));

	ASSERT_EQ(view_.errors.size(), 1u);
	EXPECT_FALSE(view_.closed_at_report[0]) << "the window closed before the box was shown";
}

// However the window goes, a converter still running is let finish its file
// first, and nothing of it is left.
TEST_F(Sequence_Fixture, TheWindowsEndLetsTheConverterFinish)
{
	Provide("Scasm", Fake("scasm_late"));
	Provide("Corvane", Fake("corvane_slow"));
	Write_File(work_ / "src.asm", "01 02\n");
	Convert("src.asm", "out.mdl");
	ASSERT_TRUE(Drive_Until([&] { return view_.watched.contains(Sequence_Child::corvane); }));

	Run().Window_Closing();
	view_.watched.clear();
	sequence_.reset();

	EXPECT_EQ(Read_File(work_ / "out.mdl"), "converted");
	EXPECT_TRUE(Folder_Free());
}

#ifndef _WIN32
// A converter ended by a signal says which, as the assembler's end does.
TEST_F(Sequence_Fixture, ConverterEndedByASignalSaysWhich)
{
	Provide("Scasm", Fake("scasm_late"));
	Provide("Corvane", Fake("corvane_hang"));
	Write_File(work_ / "src.asm", "01 02\n");
	Convert("src.asm", "out.mdl");
	// The assembler, then the converter, each record their number; the
	// assembler's end is let through first.
	ASSERT_TRUE(Drive_Until([&] {
		return test_fakes::Recorded(work_).size() == 2 &&
		       !view_.watched.contains(Sequence_Child::scasm);
	}));

	kill(static_cast<pid_t>(test_fakes::Recorded(work_).back()), SIGTERM);
	ASSERT_TRUE(Drive_Until([&] { return !view_.errors.empty(); }));

	EXPECT_EQ(With_Full_Stop(view_.errors[0]), expected::Converter_Ended_By("15 (Terminated)"));
}
#endif

} // namespace
