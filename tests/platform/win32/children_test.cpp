#include "../children_cases.h"
#include "platform.h"
#include "files.h"
#include "helper_programs.h"
#include "temp_folder.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr size_t kNoLimit = 1 << 24;

// Kills whatever a failed test left running.
struct Child_Guard {
	~Child_Guard() { platform::Kill_Group(child); }
	platform::Child child;
};

// Waits on the process handle, as the window does; the limit only keeps a
// broken child from hanging the run.
bool Wait_For_End(HANDLE process)
{
	return WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
}

bool Has_Ended(HANDLE process)
{
	return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

std::string Why_Not_Started(int err, const std::string &path)
{
	// The errno says little where Windows' error has no equivalent: the
	// last Windows error is still there to tell which it was.
	DWORD windows_error = GetLastError();
	return err == 0 ? ""
			: "cannot start " + path + ": " + std::strerror(err) + " (Windows error " +
				  std::to_string(windows_error) + ")";
}

// Runs `path` to its end and returns what it printed, up to `limit` bytes.
std::string Run_Captured(const std::string &path, const std::vector<std::string> &args,
			 size_t limit = kNoLimit)
{
	Child_Guard guard;
	int err = platform::Start_Program(path, args, platform::Child_Output::whole, guard.child);
	EXPECT_EQ(Why_Not_Started(err, path), "");
	if (err != 0)
		return "";
	EXPECT_TRUE(Wait_For_End(guard.child.process)) << path << " did not end";
	int status = -1;
	EXPECT_TRUE(platform::Reap_Child(guard.child, status));
	EXPECT_EQ(status, 0) << path << " failed";
	return platform::Read_Output(guard.child, limit);
}

// The longest command line Windows takes holds 32766 characters: the
// quoted path, a blank, and an argument making up the rest.
std::string Argument_Filling_Command_Line(const std::string &path)
{
	size_t quoted_path = files::Wide(path).size() + 2;
	return std::string(32766 - quoted_path - 1, 'L');
}

using children::Arguments_Case;

const Arguments_Case arguments_cases[] = {
	// Backslashes count only before a double quote, the closing one included.
	{"backslashes",
	 {"trailing\\", "trailing two\\\\", "\\\"", "a\\\\\"b", "\\\\server\\share\\",
	  "C:\\Program Files\\", "\\"}},
	{"beyond_ascii", {"\u00e4\u00f6\u00fc \u00df", "\u6f22\u5b57", "\U0001F600", "caf\u00e9"}},
};

class Arguments_Test : public Temp_Folder,
		       public ::testing::WithParamInterface<Arguments_Case> {};

TEST_P(Arguments_Test, Arrive_Exactly)
{
	const Arguments_Case &row = GetParam();
	std::string path = Helper_Path("print_args");
	std::string expected = path + '\0';
	for (const std::string &arg : row.args)
		expected += arg + '\0';
	EXPECT_EQ(Run_Captured(path, row.args), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Arguments_Test,
			 ::testing::ValuesIn(Rows_With(children::arguments_cases, arguments_cases)),
			 [](const auto &info) { return std::string(info.param.label); });

using Start_Program_Test = Temp_Folder;

TEST_F(Start_Program_Test, Longest_Command_Line_Arrives_Whole)
{
	std::string path = Helper_Path("print_args");
	std::string arg = Argument_Filling_Command_Line(path);
	EXPECT_EQ(Run_Captured(path, {arg}), path + '\0' + arg + '\0');
}

TEST_F(Start_Program_Test, Child_Works_In_Our_Folder)
{
	EXPECT_EQ(Run_Captured(Helper_Path("print_cwd"), {}), folder);
}

TEST_F(Start_Program_Test, Child_Reads_From_Nul)
{
	EXPECT_EQ(Run_Captured(Helper_Path("show_stdin"), {}), "char end");
}

TEST_F(Start_Program_Test, Console_Child_Gets_No_Window)
{
	if (testing_support::Under_Wine())
		GTEST_SKIP() << "Wine, headless, gives a console child no console window "
				"with or without CREATE_NO_WINDOW";
	EXPECT_EQ(Run_Captured(Helper_Path("console_window"), {}), "none");
}

// A file would stop a chatty child once full if it were a pipe.
TEST_F(Start_Program_Test, Output_Beyond_Pipe_Size)
{
	EXPECT_EQ(Run_Captured(Helper_Path("write_bytes"), {"1000000"}),
		  std::string(1000000, 'P'));
}

TEST_F(Start_Program_Test, Output_Is_Read_Up_To_The_Limit)
{
	EXPECT_EQ(Run_Captured(Helper_Path("write_bytes"), {"100000"}, 70000),
		  std::string(70000, 'P'));
}

// This process's open handles, found by asking after each value a handle
// can have in a suite's small table: Wine counts none with
// GetProcessHandleCount.
std::set<uintptr_t> Open_Handles()
{
	std::set<uintptr_t> open;
	DWORD flags = 0;
	for (uintptr_t value = 4; value < 0x10000; value += 4)
		if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
			open.insert(value);
	return open;
}

// Runs done, nothing of theirs stays open here: a pipe end kept by this side
// would also keep the tail waiting for a writer that never closes.
class Handles_Test : public Temp_Folder,
		     public ::testing::WithParamInterface<platform::Child_Output> {};

TEST_P(Handles_Test, Stay_As_They_Were_After_Each_Run)
{
	const std::string writer = Helper_Path("write_bytes");
	auto run_once = [&writer] {
		Child_Guard guard;
		int err = platform::Start_Program(writer, {"100"}, GetParam(), guard.child);
		ASSERT_EQ(Why_Not_Started(err, writer), "");
		ASSERT_TRUE(Wait_For_End(guard.child.process));
		if (GetParam() == platform::Child_Output::tail)
			EXPECT_EQ(platform::Read_Tail(guard.child, 5000), std::string(100, 'P'));
		else
			EXPECT_EQ(platform::Read_Output(guard.child, kNoLimit), std::string(100, 'P'));
		int status = -1;
		EXPECT_TRUE(platform::Reap_Child(guard.child, status));
	};
	// The first start sets up what every later one shares.
	run_once();
	std::set<uintptr_t> before = Open_Handles();
	for (int run = 0; run < 3; ++run)
		run_once();
	EXPECT_EQ(Open_Handles(), before);
}

INSTANTIATE_TEST_SUITE_P(Outputs, Handles_Test,
			 ::testing::Values(platform::Child_Output::whole,
					   platform::Child_Output::tail),
			 [](const auto &info) {
				 return info.param == platform::Child_Output::tail ? "tail"
										    : "whole";
			 });

// A handle the window left inheritable, say to the file the child writes,
// would keep that file looking busy after the child is done.
TEST_F(Start_Program_Test, Child_Inherits_No_Handle_Of_Ours)
{
	Make_File("out.bgl", "data");
	SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
	HANDLE file = CreateFileW(L"out.bgl", GENERIC_WRITE,
				  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
				  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	ASSERT_NE(file, INVALID_HANDLE_VALUE);
	Child_Guard guard;
	int err = platform::Start_Program(Helper_Path("hang"), {}, platform::Child_Output::whole, guard.child);
	CloseHandle(file);
	ASSERT_EQ(Why_Not_Started(err, Helper_Path("hang")), "");
	EXPECT_EQ(platform::Probe_File("out.bgl", false), platform::File_State::finished);
}

enum class Make { nothing, folder, file };

struct Start_Failure_Case {
	const char *label;
	Make make;
	const char *name;
	std::string content;
	int expected;
	const char *wine_differs = nullptr; // how, where Wine cannot show the row
};

const Start_Failure_Case start_failure_cases[] = {
	{"missing", Make::nothing, "tool.exe", "", ENOENT},
	{"folder", Make::folder, "tool.exe", "", EACCES,
	 "Wine's CreateProcessW fails on a folder with ERROR_INVALID_HANDLE, not "
	 "ERROR_ACCESS_DENIED"},
	{"not_a_program", Make::file, "tool.exe", "echo ran > ran\r\n", ENOEXEC},
	// cmd.exe would run it, with quoting rules of its own.
	{"batch_file", Make::file, "tool.bat", "echo ran > ran\r\n", ENOEXEC},
	{"command_file", Make::file, "TOOL.CMD", "echo ran > ran\r\n", ENOEXEC},
};

class Start_Failure_Test : public Temp_Folder,
			   public ::testing::WithParamInterface<Start_Failure_Case> {};

TEST_P(Start_Failure_Test, Gives_Errno_And_No_Child)
{
	const Start_Failure_Case &row = GetParam();
	if (row.wine_differs != nullptr && testing_support::Under_Wine())
		GTEST_SKIP() << row.wine_differs;
	if (row.make == Make::folder)
		Make_Folder(row.name);
	if (row.make == Make::file)
		Make_File(row.name, row.content);
	Child_Guard guard;
	EXPECT_EQ(platform::Start_Program(std::string(".\\") + row.name, {}, platform::Child_Output::whole, guard.child),
		  row.expected);
	EXPECT_EQ(guard.child.process, nullptr);
	EXPECT_EQ(guard.child.job, nullptr);
	EXPECT_EQ(guard.child.output, nullptr);
	EXPECT_FALSE(Entry_Exists("ran")) << "a shell ran the file";
}

INSTANTIATE_TEST_SUITE_P(Table, Start_Failure_Test, ::testing::ValuesIn(start_failure_cases),
			 [](const auto &info) { return std::string(info.param.label); });

// Windows would refuse it; Wine would cut it. Either way the child would not
// get what the window meant to give it.
TEST_F(Start_Program_Test, Command_Line_Over_The_Limit_Refused)
{
	std::string path = Helper_Path("print_args");
	Child_Guard guard;
	EXPECT_EQ(platform::Start_Program(path, {Argument_Filling_Command_Line(path) + "L"}, platform::Child_Output::whole,
					  guard.child),
		  E2BIG);
	EXPECT_EQ(guard.child.process, nullptr);
	EXPECT_EQ(guard.child.output, nullptr);
}

class Exit_Status_Test : public Temp_Folder, public ::testing::WithParamInterface<int> {};

TEST_P(Exit_Status_Test, Reap_Gives_Status_Once_The_Process_Has_Ended)
{
	Child_Guard guard;
	std::string path = Helper_Path("exit_with");
	int err = platform::Start_Program(path, {std::to_string(GetParam())}, platform::Child_Output::inherited, guard.child);
	ASSERT_EQ(Why_Not_Started(err, path), "");
	EXPECT_EQ(guard.child.output, nullptr);
	ASSERT_TRUE(Wait_For_End(guard.child.process)) << "the process never ended";
	// Told without a reap: the reap after it still has the status.
	EXPECT_EQ(platform::Describe_End(guard.child), "exit status " + std::to_string(GetParam()));
	int status = -1;
	ASSERT_TRUE(platform::Reap_Child(guard.child, status));
	EXPECT_EQ(status, GetParam());
	EXPECT_EQ(guard.child.process, nullptr) << "the process handle was not closed";
	EXPECT_EQ(guard.child.job, nullptr) << "the job handle was not closed";
}

// Windows' own statuses, such as an access violation's, read as the
// numbers they are documented by.
TEST_F(Start_Program_Test, Windows_Status_Is_Told_In_Hex)
{
	Child_Guard guard;
	std::string path = Helper_Path("exit_with");
	int err = platform::Start_Program(path, {"3221225477"}, platform::Child_Output::inherited,
					  guard.child);
	ASSERT_EQ(Why_Not_Started(err, path), "");
	ASSERT_TRUE(Wait_For_End(guard.child.process)) << "the process never ended";
	EXPECT_EQ(platform::Describe_End(guard.child), "exit status 0xC0000005");
}

// Windows keeps all 32 bits of an exit code, not just 8.
const int exit_statuses[] = {70000};

INSTANTIATE_TEST_SUITE_P(Table, Exit_Status_Test,
			 ::testing::ValuesIn(Rows_With(children::exit_statuses, exit_statuses)));

using Running_Child_Test = Temp_Folder;

// Of two children watched, the one that ended is named: here the second.
TEST_F(Running_Child_Test, Wait_Names_The_Child_That_Ended)
{
	Child_Guard running;
	Child_Guard ending;
	ASSERT_EQ(platform::Start_Program(Helper_Path("hang"), {}, platform::Child_Output::inherited,
					  running.child),
		  0);
	ASSERT_EQ(platform::Start_Program(Helper_Path("exit_with"), {"0"},
					  platform::Child_Output::inherited, ending.child),
		  0);
	platform::Event event = platform::Wait_For_Event(
	    {platform::End_Signal_Of(running.child), platform::End_Signal_Of(ending.child)}, 60000);
	EXPECT_EQ(event.kind, platform::Event::Kind::child_ended);
	EXPECT_EQ(event.child, 1u);
}

TEST_F(Running_Child_Test, Not_Reaped_While_Running_Then_Killed)
{
	Child_Guard guard;
	int err = platform::Start_Program(Helper_Path("hang"), {}, platform::Child_Output::whole, guard.child);
	ASSERT_EQ(Why_Not_Started(err, Helper_Path("hang")), "");
	EXPECT_FALSE(Has_Ended(guard.child.process)) << "the process ended by itself";
	int status = -1;
	EXPECT_FALSE(platform::Reap_Child(guard.child, status));

	HANDLE watch = nullptr;
	ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), guard.child.process, GetCurrentProcess(),
				    &watch, SYNCHRONIZE, FALSE, 0));
	platform::Kill_Child(guard.child);
	EXPECT_EQ(guard.child.process, nullptr);
	EXPECT_EQ(guard.child.job, nullptr);
	EXPECT_EQ(guard.child.output, nullptr);
	EXPECT_TRUE(Has_Ended(watch)) << "the child is still there";
	CloseHandle(watch);
}

// Returns the grandchild's process id once the child has written it, or 0.
DWORD Wait_For_Grandchild(HANDLE child)
{
	// Generous: only there so a broken child cannot hang the run.
	for (int tries = 0; tries < 6000; ++tries) {
		// There but not yet readable, at times: Wine's rename keeps the file
		// open for deleting a moment longer, and a reader that does not
		// share deleting cannot open it meanwhile.
		if (std::optional<std::string> pid = testing_support::Read_Text("grandchild.pid"))
			return static_cast<DWORD>(std::stoul(*pid));
		if (Has_Ended(child))
			return 0;
		Sleep(10);
	}
	return 0;
}

// Kill_Child, Kill_Group and End_Group all end the job.
class Ending_Test : public Temp_Folder,
		    public ::testing::WithParamInterface<void (*)(platform::Child &)> {};

TEST_P(Ending_Test, Ends_What_The_Child_Started)
{
	Child_Guard guard;
	std::string path = Helper_Path("spawn_grandchild");
	int err = platform::Start_Program(path, {}, platform::Child_Output::whole, guard.child);
	ASSERT_EQ(Why_Not_Started(err, path), "");
	DWORD id = Wait_For_Grandchild(guard.child.process);
	ASSERT_NE(id, 0u) << "the child never started its own";
	HANDLE grandchild = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id);
	ASSERT_NE(grandchild, nullptr);

	GetParam()(guard.child);
	EXPECT_EQ(guard.child.process, nullptr);
	bool ended = Wait_For_End(grandchild);
	if (!ended)
		TerminateProcess(grandchild, 1);
	CloseHandle(grandchild);
	EXPECT_TRUE(ended) << "the grandchild outlived the child";
}

void End_At_Once(platform::Child &child)
{
	platform::End_Group(child, 60000);
}

const char *const ending_names[] = {"kill_child", "kill_group", "end_group"};

INSTANTIATE_TEST_SUITE_P(Table, Ending_Test,
			 ::testing::Values(&platform::Kill_Child, &platform::Kill_Group,
					   &End_At_Once),
			 [](const auto &info) { return std::string(ending_names[info.index]); });

} // namespace
