// Pemberlin as the user starts it on Linux: what opens no window is answered
// without loading any window library, and for a window Pemberlin becomes the
// window program, found beside it or in its install's private folder, in
// the same process.
#include "../expected_texts.h"
#include "scratch.h"
#include "test_fakes.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using testing_support::Built_Path;
using testing_support::Read_Text;
using testing_support::Run_Program;
using testing_support::Run_Result;
using testing_support::Scratch_Folder;
using testing_support::Start_Program;
using testing_support::Finish_Program;

namespace {

constexpr char kWindowProgram[] = "pemberlin-window";

// No display of any kind: a window made by mistake fails at once.
void Forget_Displays()
{
	for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
		unsetenv(name);
}

// Every shared object the dynamic loader maps into the programs run while
// it is alive, its own and those of all they start, dlopen'ed ones too: the
// loader's own log of them, one file a process, in `folder`.
class Loader_Log {
public:
	explicit Loader_Log(const fs::path &folder)
	{
		setenv("LD_DEBUG", "libs", 1);
		setenv("LD_DEBUG_OUTPUT", (folder / "ld").c_str(), 1);
	}
	~Loader_Log()
	{
		unsetenv("LD_DEBUG");
		unsetenv("LD_DEBUG_OUTPUT");
	}
	Loader_Log(const Loader_Log &) = delete;
	Loader_Log &operator=(const Loader_Log &) = delete;
};

// All the loader wrote in `folder`.
std::string Read_Loader_Logs(const fs::path &folder)
{
	std::string all;
	for (const auto &entry : fs::directory_iterator(folder))
		all += Read_Text(entry.path()).value_or("");
	return all;
}

struct Light_Case {
	const char *label;
	std::vector<std::string> args;
	int status;
};

const Light_Case light_cases[] = {
	{"help", {"--help"}, 0},
	{"version", {"--version"}, 0},
	{"refusal", {"--nope"}, 2},
	{"convert", {"--convert", "sample.asm", "out.mdl"}, 0},
	{"convert_short_keeping_the_bgl", {"-c", "--keep", "sample.asm", "out.mdl"}, 0},
	// Qt's options are left for the window program, and read past.
	{"convert_after_qt_options", {"-style", "fusion", "-c", "sample.asm", "out.mdl"}, 0},
	{"version_after_qt_options", {"-platform", "offscreen", "--version"}, 0},
};

// The built Pemberlin, beside the built assembler and converter, on the
// sample in a working folder of its own.
class Light_Test : public ::testing::TestWithParam<Light_Case> {
protected:
	void SetUp() override
	{
		Forget_Displays();
		fs::copy_file(Built_Path(TEMPLATE_PATH), work_ / "Data.dat");
		fs::copy_file(Built_Path(EXAMPLES_DIR "/sample.asm"), work_ / "sample.asm");
	}

	Scratch_Folder work_;
	Scratch_Folder logs_;
};

TEST_P(Light_Test, Loads_No_Window_Library)
{
	const Light_Case &row = GetParam();
	Run_Result result;
	{
		Loader_Log log(logs_.path());
		result = Run_Program(PEMBERLIN_PATH, row.args, {work_.path()});
	}
	ASSERT_EQ(result.failure, "");
	EXPECT_EQ(result.status, row.status) << result.error;
	std::string loaded = Read_Loader_Logs(logs_.path());
	// The log is there to be read: the C library is in every program.
	ASSERT_NE(loaded.find("libc.so"), std::string::npos) << "no loader log";
	EXPECT_EQ(loaded.find("libQt"), std::string::npos) << loaded;
	if (row.status == 0 && row.args.back() == "out.mdl") {
		EXPECT_TRUE(fs::exists(work_ / "out.mdl"));
	}
}

INSTANTIATE_TEST_SUITE_P(Table, Light_Test, ::testing::ValuesIn(light_cases),
			 [](const auto &info) { return std::string(info.param.label); });

// What Pemberlin has mapped while it converts, as the assembler it started
// reads it from /proc: nothing of a window library, loaded at start or
// later.
TEST(Live_Map_Test, Holds_No_Window_Library_While_Converting)
{
	Forget_Displays();
	Scratch_Folder bin, work;
	fs::copy_file(Built_Path(PEMBERLIN_PATH), bin.path() / "Pemberlin");
	// Pemberlin looks for its programs beside itself first.
	fs::create_symlink(test_fakes::Fake("scasm_maps"), bin.path() / "Scasm");
	fs::create_symlink(CORVANE_PATH, bin.path() / "Corvane");
	fs::copy_file(Built_Path(TEMPLATE_PATH), work.path() / "Data.dat");
	testing_support::Write_File(work.path() / "a.asm", "01\n");
	{
		testing_support::Background_Program run((bin.path() / "Pemberlin").string(),
							 {"--convert", "a.asm", "a.mdl"}, work.path());
		ASSERT_TRUE(run.Started());
		EXPECT_TRUE(test_fakes::Within_Seconds(60, [&] {
			return fs::exists(work.path() / "parent-maps");
		})) << run.Error_So_Far();
		EXPECT_EQ(Read_Text(work.path() / "parent-pid").value_or(""),
			  std::to_string(run.Pid()));
		// Cancelled as Ctrl+C would: the assembler tidies up and ends.
		run.Signal(SIGTERM);
		EXPECT_TRUE(run.Wait(60).has_value());
	}
	test_fakes::Kill_All(work.path());
	std::string maps = Read_Text(work.path() / "parent-maps").value_or("");
	// The map is there to be read: the C library is in every program.
	ASSERT_NE(maps.find("libc.so"), std::string::npos) << maps;
	EXPECT_EQ(maps.find("libQt"), std::string::npos) << maps;
}

// The same log would tell of a window library: the window program loads
// one for anything it does.
TEST(Loader_Log_Test, Tells_Of_The_Window_Programs_Libraries)
{
	Forget_Displays();
	Scratch_Folder work, logs;
	Run_Result result;
	{
		Loader_Log log(logs.path());
		result = Run_Program(WINDOW_PROGRAM_PATH, {"--version"}, {work.path()});
	}
	ASSERT_EQ(result.failure, "");
	EXPECT_EQ(result.status, 0) << result.error;
	EXPECT_NE(Read_Loader_Logs(logs.path()).find("libQt"), std::string::npos);
}

// The values of `name` in an environment, its entries each ended by a zero
// byte.
std::vector<std::string> Values_In(const std::string &environment, const std::string &name)
{
	std::vector<std::string> values;
	for (size_t at = 0, end; at < environment.size(); at = end + 1) {
		end = environment.find('\0', at);
		if (end == std::string::npos)
			end = environment.size();
		std::string_view entry(environment.data() + at, end - at);
		if (entry.starts_with(name + "="))
			values.emplace_back(entry.substr(name.size() + 1));
	}
	return values;
}

enum class Place { none, beside, installed, beside_not_executable };

struct Place_Case {
	const char *label;
	std::vector<Place> places;
	// Which it becomes, or, if none, the one whose failure it tells.
	Place expected;
	const char *reason; // the system's words for the failure; "" if none
	// PEMBERLIN_PROGRAM as the parent left it, naming another Pemberlin;
	// none if it left none.
	const char *inherited = nullptr;
};

const Place_Case place_cases[] = {
	{"beside", {Place::beside}, Place::beside, ""},
	{"installed", {Place::installed}, Place::installed, ""},
	{"beside_before_installed", {Place::beside, Place::installed}, Place::beside, ""},
	// Not there: told where an install puts it.
	{"missing", {}, Place::installed, "No such file or directory"},
	// There, but it will not start: told, though the install holds one.
	{"beside_not_executable", {Place::beside_not_executable, Place::installed}, Place::beside,
	 "Permission denied"},
	// The window program stands in for the Pemberlin started, never for
	// one whose path came down from its parent.
	{"beside_with_another_pemberlin_inherited", {Place::beside}, Place::beside, "",
	 "/nowhere/bin/Pemberlin"},
};

// An install's layout in a scratch folder: PREFIX/bin/Pemberlin, with the
// window program beside it, in PREFIX/libexec/pemberlin, or in neither.
class Place_Test : public ::testing::TestWithParam<Place_Case> {
protected:
	void SetUp() override
	{
		Forget_Displays();
		fs::create_directories(bin_);
		fs::create_directories(private_);
		fs::copy_file(Built_Path(PEMBERLIN_PATH), bin_ / "Pemberlin");
	}

	void TearDown() override
	{
		if (started_.pid > 0) {
			kill(started_.pid, SIGKILL);
			Finish_Program(started_);
		}
	}

	fs::path Path_Of(Place place) const
	{
		return (place == Place::installed ? private_ : bin_) / kWindowProgram;
	}

	void Put(Place place)
	{
		fs::copy_file(Built_Path(WINDOW_PROGRAM_PATH), Path_Of(place));
		if (place == Place::beside_not_executable)
			fs::permissions(Path_Of(place), fs::perms::owner_read | fs::perms::owner_write);
	}

	// What the process runs now; "" once it has ended.
	std::string Running_Program() const
	{
		std::error_code error;
		fs::path exe = fs::read_symlink("/proc/" + std::to_string(started_.pid) + "/exe", error);
		return error ? "" : exe.string();
	}

	// Whether the process's exec is over: the kernel names the new program
	// in /proc before it has laid out its arguments and environment, which
	// read empty until then.
	bool Exec_Is_Whole() const
	{
		return !Read_Text("/proc/" + std::to_string(started_.pid) + "/environ")
			    .value_or("")
			    .empty();
	}

	// The values of `name` in the environment the process's program was
	// started with.
	std::vector<std::string> Started_With(const std::string &name) const
	{
		return Values_In(
		    Read_Text("/proc/" + std::to_string(started_.pid) + "/environ").value_or(""), name);
	}

	Scratch_Folder prefix_;
	Scratch_Folder work_;
	// As the program finds itself: every link followed.
	fs::path bin_ = fs::canonical(prefix_.path()) / "bin";
	fs::path private_ = fs::canonical(prefix_.path()) / PEMBERLIN_PRIVATE_DIR;
	testing_support::Started_Program started_;
};

TEST_P(Place_Test, Becomes_The_Window_Program_Or_Says_Why_Not)
{
	const Place_Case &row = GetParam();
	for (Place place : row.places)
		Put(place);
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	if (row.inherited)
		setenv("PEMBERLIN_PROGRAM", row.inherited, 1);
	started_ = Start_Program((bin_ / "Pemberlin").string(), {}, {work_.path()});
	unsetenv("QT_QPA_PLATFORM");
	unsetenv("PEMBERLIN_PROGRAM");
	ASSERT_EQ(started_.failure, "");
	std::string expected = Path_Of(row.expected).string();
	if (*row.reason == '\0') {
		// The same process: what started Pemberlin waits on the window.
		EXPECT_TRUE(test_fakes::Within_Seconds(30, [&] {
			std::string running = Running_Program();
			return (running == expected && Exec_Is_Whole()) || running.empty();
		}));
		EXPECT_EQ(Running_Program(), expected);
		// Told where the Pemberlin started is, to look for the
		// assembler, the converter and the template from there.
		EXPECT_EQ(Started_With("PEMBERLIN_PROGRAM"),
			  std::vector<std::string>{(bin_ / "Pemberlin").string()});
		return;
	}
	Run_Result result = Finish_Program(started_);
	started_.pid = -1;
	EXPECT_EQ(result.status, 1);
	EXPECT_EQ(result.output, "");
	EXPECT_EQ(result.error, expected::Window_Program_Not_Started(expected, row.reason) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Table, Place_Test, ::testing::ValuesIn(place_cases),
			 [](const auto &info) { return std::string(info.param.label); });

// The window program runs in the place of the Pemberlin that became it:
// the assembler and the converter are looked for beside that one, as they
// were before there was a window program, not in the private folder. An
// install's layout, with the window program alone in its private folder,
// run as the Pemberlin in bin/ runs it: told where that one is.
class Stand_In_Test : public ::testing::Test {
protected:
	void SetUp() override
	{
		Forget_Displays();
		fs::create_directories(bin_);
		fs::create_directories(window_.parent_path());
		fs::copy_file(Built_Path(WINDOW_PROGRAM_PATH), window_);
		fs::create_symlink(CORVANE_PATH, bin_ / "Corvane");
		fs::copy_file(Built_Path(TEMPLATE_PATH), work_.path() / "Data.dat");
		fs::copy_file(Built_Path(EXAMPLES_DIR "/sample.asm"), work_.path() / "sample.asm");
	}

	// The sample converted by the window program, with nothing but the
	// working folder on the PATH.
	Run_Result Convert_Sample()
	{
		const char *path = getenv("PATH");
		std::string old_path = path ? path : "";
		setenv("PATH", work_.path().c_str(), 1);
		setenv("PEMBERLIN_PROGRAM", (bin_ / "Pemberlin").c_str(), 1);
		Run_Result result =
		    Run_Program(window_.string(), {"-c", "sample.asm", "out.mdl"}, {work_.path()});
		unsetenv("PEMBERLIN_PROGRAM");
		setenv("PATH", old_path.c_str(), 1);
		return result;
	}

	Scratch_Folder prefix_;
	Scratch_Folder work_;
	fs::path bin_ = prefix_.path() / "bin";
	fs::path window_ = prefix_.path() / PEMBERLIN_PRIVATE_DIR / kWindowProgram;
};

TEST_F(Stand_In_Test, Looks_For_The_Programs_Beside_The_Pemberlin_Started)
{
	fs::create_symlink(SCASM_PATH, bin_ / "Scasm");
	Run_Result result = Convert_Sample();
	ASSERT_EQ(result.failure, "");
	EXPECT_EQ(result.status, 0) << result.error;
	EXPECT_TRUE(fs::exists(work_.path() / "out.mdl"));
}

// What it was told goes no further: a Pemberlin that the assembler ran in
// turn would have its window look for its programs beside this one.
TEST_F(Stand_In_Test, Hands_None_Of_It_To_The_Programs_It_Starts)
{
	fs::create_symlink(test_fakes::Fake("scasm_environment"), bin_ / "Scasm");
	Run_Result result = Convert_Sample();
	ASSERT_EQ(result.failure, "");
	EXPECT_EQ(result.status, 0) << result.error;
	std::optional<std::string> environment = Read_Text(work_.path() / "fake-environment");
	ASSERT_TRUE(environment.has_value()) << "the assembler did not run";
	EXPECT_EQ(Values_In(*environment, "PEMBERLIN_PROGRAM"), std::vector<std::string>{});
}

} // namespace
