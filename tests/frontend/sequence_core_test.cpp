// The conversion sequence on its own, with no window: a recording view in
// the window's place, the ticks and the children's ends driven by hand,
// against the fake assemblers and converters in a scratch folder.
#include "errors.h"
#include "sequence.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake.h"

namespace fs = std::filesystem;

namespace {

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
	std::map<Sequence_Child, int> watched;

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
		watched[which] = child.pidfd;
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

bool Readable(int fd)
{
	pollfd p = {fd, POLLIN, 0};
	return poll(&p, 1, 0) == 1;
}

std::string Read_File(const fs::path &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write_File(const fs::path &path, const std::string &content)
{
	std::ofstream out(path, std::ios::binary);
	out << content;
	ASSERT_TRUE(out.flush()) << path;
}

std::string Fake(const char *name)
{
	return std::string(FAKES_DIR "/") + name;
}

// A scratch folder to work in, and one of programs as the only PATH.
class Sequence_Fixture : public testing::Test {
protected:
	void SetUp() override
	{
		char work_template[] = "/tmp/sequence-work-XXXXXX";
		char bin_template[] = "/tmp/sequence-bin-XXXXXX";
		ASSERT_NE(mkdtemp(work_template), nullptr);
		ASSERT_NE(mkdtemp(bin_template), nullptr);
		work_ = work_template;
		bin_ = bin_template;
		old_folder_ = fs::current_path();
		const char *path = getenv("PATH");
		old_path_ = path ? path : "";
		fs::current_path(work_);
		setenv("PATH", bin_.c_str(), 1);
		fs::copy_file(TEMPLATE_PATH, work_ / "Data.dat");
		Provide("Corvane", CORVANE_PATH);
	}

	void TearDown() override
	{
		sequence_.reset();
		End_Fakes();
		fs::current_path(old_folder_);
		setenv("PATH", old_path_.c_str(), 1);
		fs::remove_all(work_);
		fs::remove_all(bin_);
	}

	void Provide(const std::string &name, const std::string &target)
	{
		fs::remove(bin_ / name);
		if (!target.empty())
			fs::create_symlink(target, bin_ / name);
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
				if (found != view_.watched.end() && Readable(found->second))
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

	pid_t Fake_Pid() const
	{
		std::string pid = Read_File(work_ / "fake-pid");
		return pid.empty() ? -1 : std::stoi(pid);
	}

	void End_Fakes() const
	{
		std::string pids = Read_File(work_ / "fake-pids");
		size_t from = 0;
		for (size_t end; (end = pids.find('\n', from)) != std::string::npos; from = end + 1) {
			pid_t pid = std::stoi(pids.substr(from, end - from));
			kill(-pid, SIGKILL);
			kill(pid, SIGKILL);
		}
	}

	fs::path work_;
	fs::path bin_;
	fs::path old_folder_;
	std::string old_path_;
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
};

class Sequence_Run_Test : public Sequence_Fixture, public testing::WithParamInterface<Run_Row> {};

TEST_P(Sequence_Run_Test, EndsAsTheAssemblerAndConverterLeaveIt)
{
	const Run_Row &row = GetParam();
	Provide("Scasm", row.scasm);
	Provide("Corvane", row.corvane);
	fs::copy_file(EXAMPLES_DIR "/sample.asm", work_ / "sample.asm");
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
}

const std::string kEisdir = "I/O error " + std::to_string(EISDIR) + ".";
const char kNoBgl[] = "Scasm ended without writing Test.bgl: Fake Scasm: cannot open the source.";
const char kLogLine[] = "Fake Scasm: cannot open the source";

INSTANTIATE_TEST_SUITE_P(
    Runs, Sequence_Run_Test,
    testing::Values(
	Run_Row{.name = "stand_in_assembler", .scasm = SCASM_PATH,
		.status = "Scasm stand-in: 12 bytes assembled, no errors", .written = true},
	Run_Row{.name = "late_files", .scasm = FAKES_DIR "/scasm_late",
		.status = "Fake Scasm: 4 bytes, no errors", .written = true},
	Run_Row{.name = "status_is_the_first_line", .scasm = FAKES_DIR "/scasm_late",
		.status = "ok", .written = true, .log = "ok\r\nnext\r\n"},
	Run_Row{.name = "log_without_end", .scasm = FAKES_DIR "/scasm_zero_log", .written = true},
	Run_Row{.name = "writes_nothing", .scasm = FAKES_DIR "/scasm_silent",
		.message = "Scasm ended without writing Scaerror.log."},
	Run_Row{.name = "writes_no_bgl", .scasm = FAKES_DIR "/scasm_log_only",
		.message = kNoBgl, .status = kLogLine},
	Run_Row{.name = "writes_no_bgl_and_an_empty_first_line",
		.scasm = FAKES_DIR "/scasm_log_only",
		.message = "Scasm ended without writing Test.bgl.", .log = "\r\nsecond line\r\n"},
	Run_Row{.name = "leaves_the_bgl_read_only", .scasm = FAKES_DIR "/scasm_read_only",
		.message = "Scasm left Test.bgl read-only.", .status = "Fake Scasm: done"},
	Run_Row{.name = "log_cannot_be_read", .scasm = FAKES_DIR "/scasm_log_folder",
		.message = kEisdir.c_str()},
	Run_Row{.name = "stale_bgl_is_deleted_first", .scasm = FAKES_DIR "/scasm_log_only",
		.message = kNoBgl, .status = kLogLine, .leftover = "tEST.bGL"},
	Run_Row{.name = "folder_named_like_the_bgl_is_no_bgl",
		.scasm = FAKES_DIR "/scasm_log_only", .message = kNoBgl, .status = kLogLine,
		.leftover = "TEST.BGL", .leftover_is_folder = true},
	Run_Row{.name = "no_assembler", .scasm = "",
		.message = "Cannot start Scasm: it is neither beside Pemberlin nor on the PATH."},
	Run_Row{.name = "no_converter", .scasm = FAKES_DIR "/scasm_late", .corvane = "",
		.message = "Cannot start Corvane: it is neither beside Pemberlin nor on the PATH.",
		.status = "Fake Scasm: 4 bytes, no errors"},
	Run_Row{.name = "converter_fails", .scasm = FAKES_DIR "/scasm_late",
		.message = "Data.dat not found, aborting program.",
		.status = "Fake Scasm: 4 bytes, no errors", .template_missing = true}),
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

// A click on Convert while the assembler runs: a Cancel, unless it is the
// second click of a double click.
struct Cancel_Row {
	const char *name;
	int double_click_ms;
	bool cancels;
};

class Sequence_Cancel_Test : public Sequence_Fixture,
			     public testing::WithParamInterface<Cancel_Row> {};

TEST_P(Sequence_Cancel_Test, EndsTheAssemblerAfterItsGrace)
{
	const Cancel_Row &row = GetParam();
	Provide("Scasm", Fake("scasm_hang"));
	Convert("src.asm", "out.mdl");
	ASSERT_TRUE(view_.cancel && view_.busy);
	ASSERT_TRUE(Drive_Until([&] { return Fake_Pid() > 0; }));
	pid_t pid = Fake_Pid();

	view_.double_click_ms = row.double_click_ms;
	Run().Convert_Clicked();

	EXPECT_TRUE(view_.errors.empty());
	if (!row.cancels) {
		EXPECT_TRUE(view_.cancel && view_.busy);
		EXPECT_FALSE(view_.timers.contains(Sequence_Timer::group_grace));
		EXPECT_EQ(kill(pid, 0), 0);
		return;
	}
	EXPECT_TRUE(view_.Idle());
	// Asked to end, it may tidy up; the grace's end kills what is left.
	Fire(Sequence_Timer::group_grace);
	EXPECT_NE(kill(pid, 0), 0);
	EXPECT_FALSE(view_.closed);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, Sequence_Cancel_Test,
    testing::Values(Cancel_Row{"single_click", 0, true},
		    Cancel_Row{"second_click_of_a_double_click", 3600000, false}),
    [](const testing::TestParamInfo<Cancel_Row> &info) { return std::string(info.param.name); });

// Exit in each stage: at once when idle, after the assembler's grace, or
// once the converter has finished; Test.bgl deleted each time.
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
		EXPECT_FALSE(view_.closed);
		EXPECT_TRUE(view_.buttons_disabled);
		Fire(Sequence_Timer::group_grace);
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
