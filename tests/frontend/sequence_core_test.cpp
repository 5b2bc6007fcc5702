// The conversion sequence on its own, with no window: a recording view in
// the window's place, the ticks and the children's ends driven by hand,
// against the fake assemblers and converters in a scratch folder. The same
// tables run on Linux and on Windows (under Wine); where the systems differ
// by design, a row says what each does.
#include "errors.h"
#include "scratch.h"
#include "sequence.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake.h"

namespace fs = std::filesystem;
using testing_support::Write_File;

#ifdef _WIN32
#define PROGRAM_SUFFIX ".exe"
#else
#define PROGRAM_SUFFIX ""
#endif
#define FAKE(name) FAKES_DIR "/" name PROGRAM_SUFFIX

namespace {

// What tells that a child has ended: its process handle, signalled, or its
// pidfd, readable.
#ifdef _WIN32
using End_Signal = void *;

End_Signal End_Signal_Of(const platform::Child &child)
{
	return child.process;
}

bool Has_Ended(End_Signal process)
{
	return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}
#else
using End_Signal = int;

End_Signal End_Signal_Of(const platform::Child &child)
{
	return child.pidfd;
}

bool Has_Ended(End_Signal pidfd)
{
	pollfd p = {pidfd, POLLIN, 0};
	return poll(&p, 1, 0) == 1;
}
#endif

// A fake's process, by the number it recorded. Not reaped yet counts as
// running on Linux, as kill() sees it.
bool Is_Running(long pid)
{
#ifdef _WIN32
	HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
	if (process == nullptr)
		return false;
	bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
	CloseHandle(process);
	return running;
#else
	return kill(static_cast<pid_t>(pid), 0) == 0;
#endif
}

// The fake and, on Linux, the group it may lead.
void Kill_Fake(long pid)
{
#ifdef _WIN32
	HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
	if (process == nullptr)
		return;
	TerminateProcess(process, 1);
	WaitForSingleObject(process, INFINITE);
	CloseHandle(process);
#else
	kill(-static_cast<pid_t>(pid), SIGKILL);
	kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}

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
	size_t limit = 32767;
	bool cancel = false;
	bool enabled = true;
	bool buttons_disabled = false;
	bool busy = false;
	bool closed = false;
	int double_click_ms = 0;
	std::vector<std::string> errors;
	std::set<Sequence_Timer> timers;
	std::map<Sequence_Child, End_Signal> watched;
	// A child whose end the window cannot watch for.
	std::optional<Sequence_Child> unwatchable;
	// The BGL as it stood when the converter was started, if it was.
	std::optional<std::string> bgl_at_converter_start;

	std::string Source() const override { return source; }
	std::string Output() const override { return output; }
	std::string Status() const override { return status; }
	size_t Status_Limit() const override { return limit; }
	void Clear_Status() override { status.clear(); }
	void Show_Status(const std::string &line) override { status = line; }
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
	void Report_Error(const std::string &message) override { errors.push_back(message); }
	void Close() override { closed = true; }
	int Double_Click_Ms() const override { return double_click_ms; }
	void Start_Timer(Sequence_Timer timer, int) override { timers.insert(timer); }
	void Stop_Timer(Sequence_Timer timer) override { timers.erase(timer); }
	void Watch_Child(Sequence_Child which, const platform::Child &child) override
	{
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

std::string Fake(const char *name)
{
	return std::string(FAKES_DIR "/") + name + PROGRAM_SUFFIX;
}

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
		fs::copy_file(Built(TEMPLATE_PATH), work_ / "Data.dat");
		Provide("Corvane", CORVANE_PATH);
	}

	void TearDown() override
	{
		sequence_.reset();
		End_Fakes();
		fs::current_path(old_folder_);
		Write_Search_Path(old_path_);
		work_folder_.reset();
		bin_folder_.reset();
	}

	// A path the build named, which on Windows has no drive: the drive is
	// the one the suite started on, not the scratch folder's.
	fs::path Built(const std::string &path) const
	{
		return old_folder_.root_name() / fs::path(path);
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
		fs::copy_file(Built(target), placed);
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
	// does within a bound far beyond any honest case.
	template <typename Done> bool Drive_Until(Done done)
	{
		for (int i = 0; i < 1000 && !done(); i++) {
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

	long Fake_Pid() const
	{
		std::string pid = Read_File(work_ / "fake-pid");
		return pid.empty() ? -1 : std::stol(pid);
	}

	void End_Fakes() const
	{
		std::string pids = Read_File(work_ / "fake-pids");
		size_t from = 0;
		for (size_t end; (end = pids.find('\n', from)) != std::string::npos; from = end + 1)
			Kill_Fake(std::stol(pids.substr(from, end - from)));
	}

	std::optional<testing_support::Scratch_Folder> work_folder_;
	std::optional<testing_support::Scratch_Folder> bin_folder_;
	fs::path work_;
	fs::path bin_;
	fs::path old_folder_;
	fs::path::string_type old_path_;
	Recording_View view_;
	std::unique_ptr<Sequence> sequence_;
};

// A run from Convert to its end: the status line it leaves, the message
// the box would show, and whether the MDL was written.
struct Run_Row {
	const char *name;
	const char *scasm;
	const char *corvane = CORVANE_PATH;
	const char *message = "";
	const char *status = "";
	bool written = false;
	// The log the fake writes, where it takes one.
	const char *log = nullptr;
	bool template_missing = false;
	// What an earlier run left behind.
	const char *leftover = nullptr;
	bool leftover_is_folder = false;
	// Why Windows has no such case, for a row Linux alone can show.
	const char *posix_only = nullptr;
	// The assembler in the working folder rather than on the PATH.
	bool scasm_in_working_folder = false;
};

class Sequence_Run_Test : public Sequence_Fixture, public testing::WithParamInterface<Run_Row> {};

TEST_P(Sequence_Run_Test, EndsAsTheAssemblerAndConverterLeaveIt)
{
	const Run_Row &row = GetParam();
#ifdef _WIN32
	if (row.posix_only)
		GTEST_SKIP() << row.posix_only;
#endif
	Provide_In(row.scasm_in_working_folder ? work_ : bin_, "Scasm", row.scasm);
	Provide("Corvane", row.corvane);
	fs::copy_file(Built(EXAMPLES_DIR "/sample.asm"), work_ / "sample.asm");
	if (row.log)
		Write_File(work_ / "fake-log", row.log);
	if (row.template_missing)
		fs::remove(work_ / "Data.dat");
	if (row.leftover_is_folder)
		fs::create_directory(work_ / row.leftover);
	else if (row.leftover)
		Write_File(work_ / row.leftover, fake::Bgl_With("stale\r\n"));

	Convert("sample.asm", "out.mdl");
	ASSERT_TRUE(Drive_Until([&] { return !view_.errors.empty() || view_.Idle(); }));

	if (*row.message) {
		ASSERT_EQ(view_.errors.size(), 1u);
		EXPECT_EQ(With_Full_Stop(view_.errors[0]), row.message);
	} else {
		EXPECT_TRUE(view_.errors.empty()) << view_.errors[0];
	}
	EXPECT_TRUE(view_.Idle());
	EXPECT_EQ(view_.status, row.status);
	EXPECT_EQ(fs::exists(work_ / "out.mdl"), row.written);
	EXPECT_FALSE(view_.closed);
	// The converter is handed the BGL only once the assembler is done
	// with it, however soon the converter then opens it.
	if (view_.bgl_at_converter_start) {
		EXPECT_EQ(*view_.bgl_at_converter_start, Read_File(work_ / "test.bgl"))
		    << "the converter was started on a BGL still being written";
	}
}

#ifdef _WIN32
// Windows opens a folder only when asked to, as a folder: reading one as a
// file is refused.
const char kLogIsFolder[] = "File access denied.";
// Its search takes the working folder too, and the message must say so.
const char kNoScasm[] =
    "Cannot start Scasm: it is neither beside Pemberlin, in the working folder nor on the PATH.";
const char kNoCorvane[] =
    "Cannot start Corvane: it is neither beside Pemberlin, in the working folder nor on the PATH.";
#else
const char kNoScasm[] = "Cannot start Scasm: it is neither beside Pemberlin nor on the PATH.";
const char kNoCorvane[] = "Cannot start Corvane: it is neither beside Pemberlin nor on the PATH.";
const std::string kEisdir = "I/O error " + std::to_string(EISDIR) + ".";
const char *const kLogIsFolder = kEisdir.c_str();
#endif
const char kNoBgl[] = "Scasm ended without writing Test.bgl: Fake Scasm: cannot open the source.";
const char kLogLine[] = "Fake Scasm: cannot open the source";

const Run_Row kRuns[] = {
	Run_Row{.name = "stand_in_assembler", .scasm = SCASM_PATH,
		.status = "Scasm stand-in: 12 bytes assembled, no errors", .written = true},
	Run_Row{.name = "late_files", .scasm = FAKE("scasm_late"),
		.status = "Fake Scasm: 4 bytes, no errors", .written = true},
	Run_Row{.name = "status_is_the_first_line", .scasm = FAKE("scasm_late"),
		.status = "ok", .written = true, .log = "ok\r\nnext\r\n"},
	Run_Row{.name = "log_without_end", .scasm = FAKE("scasm_zero_log"), .written = true,
		.posix_only = "a log without end is a link to /dev/zero"},
	Run_Row{.name = "writes_nothing", .scasm = FAKE("scasm_silent"),
		.message = "Scasm ended without writing Scaerror.log."},
	Run_Row{.name = "writes_no_bgl", .scasm = FAKE("scasm_log_only"),
		.message = kNoBgl, .status = kLogLine},
	Run_Row{.name = "writes_no_bgl_and_an_empty_first_line",
		.scasm = FAKE("scasm_log_only"),
		.message = "Scasm ended without writing Test.bgl.", .log = "\r\nsecond line\r\n"},
	Run_Row{.name = "leaves_the_bgl_read_only", .scasm = FAKE("scasm_read_only"),
		.message = "Scasm left Test.bgl read-only.", .status = "Fake Scasm: done"},
	Run_Row{.name = "log_cannot_be_read", .scasm = FAKE("scasm_log_folder"),
		.message = kLogIsFolder},
	Run_Row{.name = "stale_bgl_is_deleted_first", .scasm = FAKE("scasm_log_only"),
		.message = kNoBgl, .status = kLogLine, .leftover = "tEST.bGL"},
	Run_Row{.name = "folder_named_like_the_bgl_is_no_bgl",
		.scasm = FAKE("scasm_log_only"), .message = kNoBgl, .status = kLogLine,
		.leftover = "TEST.BGL", .leftover_is_folder = true},
	Run_Row{.name = "no_assembler", .scasm = "",
		.message = kNoScasm},
	Run_Row{.name = "no_converter", .scasm = FAKE("scasm_late"), .corvane = "",
		.message = kNoCorvane,
		.status = "Fake Scasm: 4 bytes, no errors"},
	Run_Row{.name = "converter_fails", .scasm = FAKE("scasm_late"),
		.message = "Data.dat not found, aborting program.",
		.status = "Fake Scasm: 4 bytes, no errors", .template_missing = true},
#ifdef _WIN32
	// Windows' own search goes through the working folder, where users
	// keep their assembler with their sources.
	Run_Row{.name = "assembler_in_the_working_folder", .scasm = FAKE("scasm_late"),
		.status = "Fake Scasm: 4 bytes, no errors", .written = true,
		.scasm_in_working_folder = true},
#else
	// Never from the working folder, as no command is on Linux.
	Run_Row{.name = "assembler_in_the_working_folder", .scasm = FAKE("scasm_late"),
		.message = kNoScasm, .scasm_in_working_folder = true},
#endif
};

INSTANTIATE_TEST_SUITE_P(
    Runs, Sequence_Run_Test, testing::ValuesIn(kRuns),
    [](const testing::TestParamInfo<Run_Row> &info) { return std::string(info.param.name); });

// Convert refused before anything is deleted or started.
struct Refusal_Row {
	const char *name;
	const char *source;
	const char *output;
	const char *message;
};

class Sequence_Refusal_Test : public Sequence_Fixture,
			      public testing::WithParamInterface<Refusal_Row> {};

TEST_P(Sequence_Refusal_Test, StartsNothingAndDeletesNothing)
{
	const Refusal_Row &row = GetParam();
	Provide("Scasm", Fake("scasm_late"));
	Write_File(work_ / "src.asm", "01 02\n");
	Write_File(work_ / "test.bgl", "earlier");

	Convert(row.source, row.output);

	ASSERT_EQ(view_.errors.size(), 1u);
	EXPECT_EQ(With_Full_Stop(view_.errors[0]), row.message);
	EXPECT_TRUE(view_.Idle());
	EXPECT_EQ(view_.status, "earlier status");
	EXPECT_EQ(Read_File(work_ / "test.bgl"), "earlier");
	EXPECT_FALSE(fs::exists(work_ / "fake-args")) << "the assembler was started";
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, Sequence_Refusal_Test,
    testing::Values(
	Refusal_Row{"no_source", "", "out.mdl", "Give the source file to assemble."},
	Refusal_Row{"no_output", "src.asm", "", "Give the output MDL file to write."},
	Refusal_Row{"the_source", "src.asm", "SRC.Asm",
		    "Give an output MDL file other than the source file."},
	Refusal_Row{"the_template", "src.asm", "DATA.DAT",
		    "Give an output MDL file other than Data.dat."},
	Refusal_Row{"the_bgl", "src.asm", "TEST.BGL",
		    "Give an output MDL file other than Test.bgl."},
	Refusal_Row{"the_log", "src.asm", "scaerror.log",
		    "Give an output MDL file other than Scaerror.log."}),
    [](const testing::TestParamInfo<Refusal_Row> &info) { return std::string(info.param.name); });

// A child the window cannot watch would run on unseen, with nothing left to
// end it: it is ended at once and the run is over.
struct Unwatched_Row {
	const char *name;
	Sequence_Child child;
	const char *scasm;
	const char *corvane;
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

	Convert("src.asm", "out.mdl");
	ASSERT_TRUE(Drive_Until([&] { return !view_.errors.empty(); }));

	EXPECT_EQ(view_.errors[0], "Cannot watch for the end of a started program");
	EXPECT_TRUE(view_.Idle());
	// Long enough for either fake to have shown it was left running: the
	// assembler would still be there, the converter would have written.
	std::this_thread::sleep_for(std::chrono::milliseconds(800));
	long pid = Fake_Pid();
	EXPECT_TRUE(row.child != Sequence_Child::scasm || pid < 0 || !Is_Running(pid))
	    << "the assembler runs on";
	EXPECT_FALSE(fs::exists(work_ / "out.mdl")) << "the converter ran on";
}

INSTANTIATE_TEST_SUITE_P(
    Children, Sequence_Unwatched_Test,
    testing::Values(Unwatched_Row{"assembler", Sequence_Child::scasm, "scasm_hang", "corvane_slow"},
		    Unwatched_Row{"converter", Sequence_Child::corvane, "scasm_late",
				  "corvane_slow"}),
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
	ASSERT_TRUE(Drive_Until([&] { return Fake_Pid() > 0; }));
	long pid = Fake_Pid();

	view_.double_click_ms = row.double_click_ms;
	Run().Convert_Clicked();

	EXPECT_TRUE(view_.errors.empty());
	if (!row.cancels) {
		EXPECT_TRUE(view_.cancel && view_.busy);
		EXPECT_FALSE(view_.timers.contains(Sequence_Timer::group_grace));
		EXPECT_TRUE(Is_Running(pid));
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
	EXPECT_FALSE(Is_Running(pid));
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
				       ? Fake_Pid() > 0
				       : view_.watched.contains(Sequence_Child::corvane) &&
						 !view_.watched.contains(Sequence_Child::scasm);
		}));
	}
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
		EXPECT_TRUE(view_.timers.contains(Sequence_Timer::exit_grace));
		ASSERT_TRUE(Drive_Until([&] { return view_.timers.contains(Sequence_Timer::exit_now); }));
		EXPECT_EQ(Read_File(work_ / "out.mdl"), "converted");
		Fire(Sequence_Timer::exit_now);
		EXPECT_FALSE(view_.timers.contains(Sequence_Timer::exit_grace));
		break;
	}
	EXPECT_TRUE(view_.closed);
	EXPECT_TRUE(view_.errors.empty());
	EXPECT_FALSE(fs::exists(work_ / "Test.bgl"));
	EXPECT_FALSE(fs::exists(work_ / "test.bgl"));
}

INSTANTIATE_TEST_SUITE_P(
    Stages, Sequence_Exit_Test,
    testing::Values(Exit_Row{"idle", Exit_When::idle},
		    Exit_Row{"assembling", Exit_When::assembling},
		    Exit_Row{"converting", Exit_When::converting}),
    [](const testing::TestParamInfo<Exit_Row> &info) { return std::string(info.param.name); });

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

} // namespace
