// The built Pemberlin program as a user starts it: its command line, and
// what it does at start whatever its parent handed down.
#include "../expected_texts.h"
#include "command_line.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::Finish_Program;
using testing_support::Run_Program;
using testing_support::Scratch_Folder;
using testing_support::Start_Program;

struct Read_Case {
	const char *label;
	std::vector<const char *> args;
	Command_Line::Action action;
	std::string source;
	std::string output;
	bool keep = false;
};

using Action = Command_Line::Action;

const Read_Case read_cases[] = {
	{"nothing", {}, Action::open_window, "", ""},
	{"source", {"src.asm"}, Action::open_window, "src.asm", ""},
	{"source_and_output", {"my src.asm", "out.mdl"}, Action::open_window, "my src.asm", "out.mdl"},
	{"dash_alone_is_a_name", {"-", "out.mdl"}, Action::open_window, "-", "out.mdl"},
	{"after_double_dash_all_are_names", {"--", "-x.asm", "--help"}, Action::open_window,
	 "-x.asm", "--help"},
	{"help", {"--help"}, Action::show_help, "", ""},
	{"help_after_a_path", {"src.asm", "--help"}, Action::show_help, "", ""},
	{"version", {"--version"}, Action::show_version, "", ""},
	{"unknown_option", {"-platform", "offscreen"}, Action::refuse, "", ""},
	{"three_paths", {"a", "b", "c"}, Action::refuse, "", ""},
	{"convert", {"--convert", "src.asm", "out.mdl"}, Action::convert, "src.asm", "out.mdl"},
	{"convert_short", {"src.asm", "-c", "out.mdl"}, Action::convert, "src.asm", "out.mdl"},
	{"convert_keeping_the_bgl", {"-c", "src.asm", "out.mdl", "--keep"}, Action::convert,
	 "src.asm", "out.mdl", true},
	{"convert_dashed_names", {"-c", "--", "-x.asm", "--keep"}, Action::convert, "-x.asm",
	 "--keep"},
	{"convert_one_path", {"-c", "src.asm"}, Action::refuse, "", ""},
	{"convert_three_paths", {"-c", "a", "b", "c"}, Action::refuse, "", ""},
	{"keep_without_convert", {"--keep", "src.asm", "out.mdl"}, Action::refuse, "", ""},
};

class Read_Command_Line_Test : public ::testing::TestWithParam<Read_Case> {};

TEST_P(Read_Command_Line_Test, Tells_What_To_Do)
{
	const Read_Case &row = GetParam();
	std::vector<const char *> argv = {"Pemberlin"};
	argv.insert(argv.end(), row.args.begin(), row.args.end());
	Command_Line line = Read_Command_Line(static_cast<int>(argv.size()), argv.data());
	EXPECT_EQ(line.action, row.action);
	EXPECT_EQ(line.source, row.source);
	EXPECT_EQ(line.output, row.output);
	EXPECT_EQ(line.keep, row.keep);
}

INSTANTIATE_TEST_SUITE_P(Table, Read_Command_Line_Test, ::testing::ValuesIn(read_cases),
			 [](const auto &info) { return std::string(info.param.label); });

// No display of any kind: whatever would open the window fails at once.
class Without_Display : public ::testing::Test {
protected:
	void SetUp() override
	{
		for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
					 "QT_LOGGING_RULES", "QT_MESSAGE_PATTERN"})
			unsetenv(name);
	}

	Scratch_Folder folder;
};

const std::string kUsage = expected::Usage();
using expected::Command_Line_Refused;

// Where standard output goes: the pipe the test reads, or somewhere the
// text cannot go.
enum class Output { read, full_disk, closed };

struct Text_Case {
	const char *label;
	std::vector<std::string> args;
	int status;
	std::string output_start; // standard output begins with this
	std::string error;	  // all of standard error
	Output output = Output::read;
};

const Text_Case text_cases[] = {
	{"help", {"--help"}, 0, kUsage, ""},
	{"version", {"--version"}, 0,
	 "Pemberlin 1.0, a window for Scasm and Corvane by the Corvane team\n", ""},
	{"unknown_option", {"--nope"}, 2, "",
	 Command_Line_Refused("unknown option --nope")},
	{"too_many_arguments", {"a", "b", "c"}, 2, "",
	 Command_Line_Refused("too many arguments")},
	// Qt's own options are Qt's, with their values, one dash or two.
	{"help_after_qt_options", {"-style", "fusion", "--reverse", "--help"}, 0, kUsage, ""},
	{"version_after_qt_options", {"-platform", "offscreen", "-stylesheet=my.qss", "--version"},
	 0, "Pemberlin 1.0", ""},
	// Where Qt would leave it: -platform takes no value after '='.
	{"qt_option_joined_where_qt_takes_none", {"-platform=offscreen", "--version"}, 2, "",
	 Command_Line_Refused("unknown option -platform=offscreen")},
	{"qt_option_without_its_value", {"-style"}, 2, "",
	 Command_Line_Refused("unknown option -style")},
	{"qt_options_after_double_dash_are_paths", {"--", "-style", "fusion", "x.asm"}, 2, "",
	 Command_Line_Refused("too many arguments")},
	// A text that did not go out is a failure, and says why.
	{"help_on_a_full_disk", {"--help"}, 1, "",
	 expected::Standard_Output_Unwritten("No space left on device"), Output::full_disk},
	{"version_on_a_full_disk", {"--version"}, 1, "",
	 expected::Standard_Output_Unwritten("No space left on device"), Output::full_disk},
	{"help_with_standard_output_closed", {"--help"}, 1, "",
	 expected::Standard_Output_Unwritten("Bad file descriptor"), Output::closed},
};

class Text_Test : public Without_Display, public ::testing::WithParamInterface<Text_Case> {};

TEST_P(Text_Test, Printed_Without_A_Window)
{
	const Text_Case &row = GetParam();
	testing_support::Run_Options options;
	options.folder = folder.path();
	options.stdout_full = row.output == Output::full_disk;
	if (row.output == Output::closed)
		options.closed_descriptors = {STDOUT_FILENO};
	auto result = Run_Program(PEMBERLIN_PATH, row.args, options);
	ASSERT_EQ(result.failure, "");
	EXPECT_EQ(result.status, row.status) << result.error;
	EXPECT_EQ(result.output.substr(0, row.output_start.size()), row.output_start);
	EXPECT_EQ(result.output.empty(), row.output_start.empty());
	EXPECT_EQ(result.error, row.error);
}

INSTANTIATE_TEST_SUITE_P(Table, Text_Test, ::testing::ValuesIn(text_cases),
			 [](const auto &info) { return std::string(info.param.label); });

struct Window_Case {
	const char *label;
	std::vector<std::string> args;
	const char *platform; // QT_QPA_PLATFORM, if any
};

// Each would be refused, or would make Qt give up, were Qt's options read as
// ours, or were Qt given what follows "--".
const Window_Case window_cases[] = {
	{"style", {"-style", "fusion", "src.asm", "out.mdl"}, "offscreen"},
	{"platform_as_an_option", {"--platform", "offscreen", "src.asm"}, nullptr},
	{"qt_options_after_double_dash_are_paths", {"--", "-platform", "nonesuch"}, "offscreen"},
};

class Window_Test : public Without_Display, public ::testing::WithParamInterface<Window_Case> {};

// A window opened keeps the program running; a refusal, or Qt's giving up,
// ends it at once.
TEST_P(Window_Test, Opened_With_Qts_Options_Taken)
{
	const Window_Case &row = GetParam();
	if (row.platform)
		setenv("QT_QPA_PLATFORM", row.platform, 1);
	auto started = Start_Program(PEMBERLIN_PATH, row.args, {folder.path()});
	ASSERT_EQ(started.failure, "");
	siginfo_t ended = {};
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
	while (std::chrono::steady_clock::now() < until && ended.si_pid == 0) {
		waitid(P_PID, started.pid, &ended, WEXITED | WNOHANG | WNOWAIT);
		usleep(10000);
	}
	if (ended.si_pid == 0)
		kill(started.pid, SIGKILL);
	auto result = Finish_Program(started);
	EXPECT_EQ(ended.si_pid, 0) << "ended with status " << result.status << ":\n" << result.error;
}

INSTANTIATE_TEST_SUITE_P(Table, Window_Test, ::testing::ValuesIn(window_cases),
			 [](const auto &info) { return std::string(info.param.label); });

// Qt alone would print its own lines and abort; both the command and the
// window program it becomes say why in one line, and what converts
// without a display.
struct No_Display_Case {
	const char *label;
	const char *program;
	const char *display; // DISPLAY, if any
	std::string error;
	const char *wayland = nullptr; // WAYLAND_DISPLAY, if any
};

// No X server takes this number: its socket is looked for, and its port.
constexpr char kDeadDisplay[] = ":6543";
// Nor a Wayland compositor this name, looked for in XDG_RUNTIME_DIR.
constexpr char kDeadWayland[] = "wayland-6543";

const No_Display_Case no_display_cases[] = {
	{"none_set", PEMBERLIN_PATH, nullptr,
	 expected::No_Display("neither DISPLAY nor WAYLAND_DISPLAY is set") + "\n"},
	{"none_set_window_program", WINDOW_PROGRAM_PATH, nullptr,
	 expected::No_Display("neither DISPLAY nor WAYLAND_DISPLAY is set") + "\n"},
	{"no_server", PEMBERLIN_PATH, kDeadDisplay, expected::No_Display("DISPLAY is :6543") + "\n"},
	{"no_server_window_program", WINDOW_PROGRAM_PATH, kDeadDisplay,
	 expected::No_Display("DISPLAY is :6543") + "\n"},
	// Each display named is said, the one Qt tried or not.
	{"no_compositor", PEMBERLIN_PATH, nullptr,
	 expected::No_Display("WAYLAND_DISPLAY is wayland-6543") + "\n", kDeadWayland},
	{"neither_answers", PEMBERLIN_PATH, kDeadDisplay,
	 expected::No_Display("DISPLAY is :6543, WAYLAND_DISPLAY is wayland-6543") + "\n",
	 kDeadWayland},
};

class No_Display_Test : public Without_Display,
			public ::testing::WithParamInterface<No_Display_Case> {};

TEST_P(No_Display_Test, Says_So_In_One_Line)
{
	const No_Display_Case &row = GetParam();
	ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X6543"));
	if (row.display)
		setenv("DISPLAY", row.display, 1);
	if (row.wayland)
		setenv("WAYLAND_DISPLAY", row.wayland, 1);
	auto result = Run_Program(row.program, {"src.asm", "out.mdl"}, {folder.path()});
	ASSERT_EQ(result.failure, "");
	EXPECT_EQ(result.status, 1);
	EXPECT_EQ(result.output, "");
	EXPECT_EQ(result.error, row.error);
}

INSTANTIATE_TEST_SUITE_P(Table, No_Display_Test, ::testing::ValuesIn(no_display_cases),
			 [](const auto &info) { return std::string(info.param.label); });

// Where the display is not what failed, what Qt says while the application
// is made reaches standard error as Qt writes it, in the pattern it is
// given: held back meanwhile, none of it is lost, whether Qt then gives up
// or the window opens.
struct Qt_Words_Case {
	const char *label;
	const char *program;
	const char *platform;	   // QT_QPA_PLATFORM
	const char *rules;	   // QT_LOGGING_RULES, if any
	std::string words;	   // standard error holds these lines
	std::optional<int> status; // how it ends; none: it opens the window
};

constexpr char kQtPattern[] = "qt said: %{type} %{category}";
// No platform plugin of that name: Qt warns, then gives up with an abort.
const std::string kNoSuchPlugin = "qt said: warning qt.qpa.plugin\nqt said: fatal default\n";
// The plugin's loading, told as it is loaded, before any window.
const std::string kPluginLoaded = "qt said: debug qt.qpa.plugin\n";

const Qt_Words_Case qt_words_cases[] = {
	{"no_such_platform", PEMBERLIN_PATH, "nonesuch", nullptr, kNoSuchPlugin, 128 + SIGABRT},
	{"no_such_platform_window_program", WINDOW_PROGRAM_PATH, "nonesuch", nullptr, kNoSuchPlugin,
	 128 + SIGABRT},
	{"words_before_the_window", PEMBERLIN_PATH, "offscreen", "qt.qpa.plugin.debug=true",
	 kPluginLoaded, std::nullopt},
	{"words_before_the_window_window_program", WINDOW_PROGRAM_PATH, "offscreen",
	 "qt.qpa.plugin.debug=true", kPluginLoaded, std::nullopt},
};

class Qt_Words_Test : public Without_Display, public ::testing::WithParamInterface<Qt_Words_Case> {};

TEST_P(Qt_Words_Test, Reach_Standard_Error_As_Qt_Writes_Them)
{
	const Qt_Words_Case &row = GetParam();
	// A display is named: Qt's giving up is not for want of one.
	setenv("DISPLAY", kDeadDisplay, 1);
	setenv("QT_QPA_PLATFORM", row.platform, 1);
	setenv("QT_MESSAGE_PATTERN", kQtPattern, 1);
	if (row.rules)
		setenv("QT_LOGGING_RULES", row.rules, 1);
	testing_support::Background_Program program(row.program, {"src.asm", "out.mdl"},
						    folder.path());
	ASSERT_TRUE(program.Started());
	if (row.status) {
		EXPECT_EQ(program.Wait(60), row.status) << program.Error_So_Far();
		EXPECT_EQ(program.Error_So_Far(), row.words);
		return;
	}
	// The window runs on; its words come before it opens. A bound only
	// so that words never said fail the row rather than hang it.
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (program.Error_So_Far().find(row.words) == std::string::npos &&
	       std::chrono::steady_clock::now() < until && !program.Wait(0))
		usleep(10000);
	EXPECT_NE(program.Error_So_Far().find(row.words), std::string::npos)
	    << program.Error_So_Far();
	EXPECT_FALSE(program.Wait(0).has_value()) << "ended: " << program.Error_So_Far();
}

INSTANTIATE_TEST_SUITE_P(Table, Qt_Words_Test, ::testing::ValuesIn(qt_words_cases),
			 [](const auto &info) { return std::string(info.param.label); });

TEST_F(Without_Display, Help_Names_Every_Option)
{
	auto result = Run_Program(PEMBERLIN_PATH, {"--help"}, {folder.path()});
	for (const char *option : {"--help", "--version", "--convert", "-c,", "--keep"})
		EXPECT_NE(result.output.find(option), std::string::npos) << option;
}

// The signals ignored in /proc/PID/status, or "" once the process is gone.
std::string Ignored_Signals(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(status, line))
		if (line.rfind("SigIgn:", 0) == 0)
			return line.substr(7);
	return "";
}

bool Ignores(const std::string &mask, int signal)
{
	return (std::stoull(mask, nullptr, 16) >> (signal - 1)) & 1;
}

// Started with SIGCHLD ignored, the window would lose every child's exit
// status: it must put the default back at once.
TEST_F(Without_Display, Sigchld_Ignored_By_The_Parent_Is_Handled_By_Default)
{
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		signal(SIGCHLD, SIG_IGN);
		setenv("QT_QPA_PLATFORM", "offscreen", 1);
		if (chdir(folder.path().c_str()) != 0)
			_exit(125);
		execl(PEMBERLIN_PATH, PEMBERLIN_PATH, static_cast<char *>(nullptr));
		_exit(126);
	}
	// Until the program has started, its mask is the one it inherited;
	// the limit only keeps a broken program from hanging the run.
	std::string mask;
	for (int i = 0; i < 1000; ++i) {
		mask = Ignored_Signals(pid);
		if (mask.empty() || !Ignores(mask, SIGCHLD))
			break;
		usleep(10000);
	}
	bool running = waitpid(pid, nullptr, WNOHANG) == 0;
	kill(pid, SIGKILL);
	waitpid(pid, nullptr, 0);
	ASSERT_TRUE(running) << "Pemberlin ended by itself";
	ASSERT_FALSE(mask.empty());
	EXPECT_FALSE(Ignores(mask, SIGCHLD)) << "SigIgn: " << mask;
}

} // namespace
