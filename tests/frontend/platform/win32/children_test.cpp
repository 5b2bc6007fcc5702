#include "../children_cases.h"
#include "files.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using children::Arguments_Case;
using children::Arguments_Test;
using children::Child_Guard;
using children::Hanging_Program;
using children::kNoLimit;
using children::Output_Name;
using children::Run_Captured;
using children::Running_Child_Test;
using children::Start_Failure_Test;
using children::Start_Program_Test;
using children::Why_Not_Started;

bool Has_Ended(HANDLE process)
{
	return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

// The longest command line Windows takes holds 32766 characters: the
// quoted path, a blank, and an argument making up the rest.
std::string Argument_Filling_Command_Line(const std::string &path)
{
	size_t quoted_path = files::Wide(path).size() + 2;
	return std::string(32766 - quoted_path - 1, 'L');
}

const Arguments_Case arguments_cases[] = {
	// Backslashes count only before a double quote, the closing one included.
	{"backslashes",
	 {"trailing\\", "trailing two\\\\", "\\\"", "a\\\\\"b", "\\\\server\\share\\",
	  "C:\\Program Files\\", "\\"}},
	{"beyond_ascii", {"\u00e4\u00f6\u00fc \u00df", "\u6f22\u5b57", "\U0001F600", "caf\u00e9"}},
};

INSTANTIATE_TEST_SUITE_P(Table, Arguments_Test,
			 ::testing::ValuesIn(Rows_With(children::arguments_cases, arguments_cases)),
			 [](const auto &info) { return std::string(info.param.label); });

TEST_F(Start_Program_Test, Longest_Command_Line_Arrives_Whole)
{
	std::string path = Helper_Path("print_args");
	std::string arg = Argument_Filling_Command_Line(path);
	EXPECT_EQ(Run_Captured(path, {arg}), path + '\0' + arg + '\0');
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

class Handles_Test : public Temp_Folder,
		     public ::testing::WithParamInterface<platform::Child_Output> {};

TEST_P(Handles_Test, Stay_As_They_Were_After_Each_Run)
{
	const std::string writer = Helper_Path("write_bytes");
	children::Expect_Nothing_Left_Open([&writer] {
		Child_Guard guard;
		int err = platform::Start_Program(writer, {"100"}, GetParam(), guard.child);
		ASSERT_EQ(Why_Not_Started(err, writer), "");
		ASSERT_TRUE(Wait_For_End(guard.child));
		if (GetParam() == platform::Child_Output::tail)
			EXPECT_EQ(platform::Read_Tail(guard.child, 5000), std::string(100, 'P'));
		else
			EXPECT_EQ(platform::Read_Output(guard.child, kNoLimit), std::string(100, 'P'));
		int status = -1;
		EXPECT_TRUE(platform::Reap_Child(guard.child, status));
	});
}

INSTANTIATE_TEST_SUITE_P(Outputs, Handles_Test,
			 ::testing::Values(platform::Child_Output::whole,
					   platform::Child_Output::tail),
			 Output_Name);

// The temporary folder GetTempPath names, another for as long as this
// lives.
class Temporary_Folder_Set {
public:
	explicit Temporary_Folder_Set(const std::wstring &path)
	{
		for (Variable &variable : variables_) {
			wchar_t value[32768];
			DWORD size = GetEnvironmentVariableW(variable.name, value, 32768);
			variable.was_set = size > 0 && size < 32768;
			if (variable.was_set)
				variable.value.assign(value, size);
			SetEnvironmentVariableW(variable.name, path.c_str());
		}
	}
	~Temporary_Folder_Set()
	{
		for (const Variable &variable : variables_)
			SetEnvironmentVariableW(variable.name,
						variable.was_set ? variable.value.c_str() : nullptr);
	}
	Temporary_Folder_Set(const Temporary_Folder_Set &) = delete;
	Temporary_Folder_Set &operator=(const Temporary_Folder_Set &) = delete;

private:
	struct Variable {
		const wchar_t *name;
		bool was_set = false;
		std::wstring value;
	};
	Variable variables_[2] = {{L"TMP"}, {L"TEMP"}};
};

// The file that takes a child's output goes with its last handle: a run
// leaves none of them in the user's temporary folder.
TEST_F(Start_Program_Test, Output_File_Goes_With_The_Child)
{
	Make_Folder("temp");
	{
		Temporary_Folder_Set temp(files::Wide(folder + "\\temp"));
		EXPECT_EQ(Run_Captured(Helper_Path("write_bytes"), {"100"}), std::string(100, 'P'));
	}
	std::vector<std::string> left;
	for (const auto &entry : std::filesystem::directory_iterator(files::Wide(folder + "\\temp")))
		left.push_back(files::Utf8(entry.path().filename().wstring()));
	EXPECT_EQ(left, std::vector<std::string>{});
}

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
	std::string path = Hanging_Program();
	int err = platform::Start_Program(path, {}, platform::Child_Output::whole, guard.child);
	CloseHandle(file);
	ASSERT_EQ(Why_Not_Started(err, path), "");
	EXPECT_EQ(platform::Probe_File("out.bgl", false), platform::File_State::finished);
}

const children::Start_Failure_Case start_failure_cases[] = {
	// cmd.exe would run it, with quoting rules of its own.
	{"batch_file", children::Make::file, "tool.bat", children::kShellWouldRun, kRunnable,
	 ENOEXEC},
	{"command_file", children::Make::file, "TOOL.CMD", children::kShellWouldRun, kRunnable,
	 ENOEXEC},
};

INSTANTIATE_TEST_SUITE_P(
    Table, Start_Failure_Test,
    ::testing::ValuesIn(Rows_With(children::start_failure_cases, start_failure_cases)),
    [](const auto &info) { return std::string(info.param.label); });

// Windows would refuse it; Wine would cut it. Either way the child would not
// get what the window meant to give it.
TEST_F(Start_Program_Test, Command_Line_Over_The_Limit_Refused)
{
	std::string path = Helper_Path("print_args");
	Child_Guard guard;
	EXPECT_EQ(platform::Start_Program(path, {Argument_Filling_Command_Line(path) + "L"},
					  platform::Child_Output::whole, guard.child),
		  E2BIG);
	EXPECT_EQ(Held(guard.child), "");
}

class Exit_Status_Test : public Temp_Folder, public ::testing::WithParamInterface<int> {};

TEST_P(Exit_Status_Test, Reap_Gives_Status_Once_The_Process_Has_Ended)
{
	children::Expect_Told_Then_Reaped(GetParam());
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
	ASSERT_TRUE(Wait_For_End(guard.child)) << "the process never ended";
	EXPECT_EQ(platform::Describe_End(guard.child), "exit status 0xC0000005");
}

// Windows keeps all 32 bits of an exit code, not just 8.
const int exit_statuses[] = {70000};

INSTANTIATE_TEST_SUITE_P(Table, Exit_Status_Test,
			 ::testing::ValuesIn(Rows_With(children::exit_statuses, exit_statuses)));

TEST_F(Running_Child_Test, Not_Reaped_While_Running_Then_Killed)
{
	Child_Guard guard;
	std::string path = Hanging_Program();
	int err = platform::Start_Program(path, {}, platform::Child_Output::whole, guard.child);
	ASSERT_EQ(Why_Not_Started(err, path), "");
	EXPECT_FALSE(Has_Ended(guard.child.Process())) << "the process ended by itself";
	int status = -1;
	EXPECT_FALSE(platform::Reap_Child(guard.child, status));

	HANDLE watch = nullptr;
	ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), guard.child.Process(), GetCurrentProcess(),
				    &watch, SYNCHRONIZE, FALSE, 0));
	platform::Kill_Child(guard.child);
	EXPECT_EQ(Held(guard.child), "");
	EXPECT_TRUE(Has_Ended(watch)) << "the child is still there";
	CloseHandle(watch);
}

// Whether this process can open `name` shutting everyone else out, as the
// next run's delete and the assembler's own open would need it.
bool Opens_Alone(const wchar_t *name)
{
	HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
				  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return false;
	CloseHandle(file);
	return true;
}

// Cancel, then Convert at once: the next run deletes the files the old
// assembler held. Kill_Child returns once the child is gone, its handles
// with it, not as its end has only begun.
TEST_F(Running_Child_Test, Killed_Child_Holds_Nothing_Once_Kill_Returns)
{
	Make_File("held.bgl", "data");
	Child_Guard guard;
	std::string path = Helper_Path("hold_open");
	int err = platform::Start_Program(path, {"held.bgl", "exclusive"},
					  platform::Child_Output::whole, guard.child);
	ASSERT_EQ(Why_Not_Started(err, path), "");
	// Generous: only there so a broken holder cannot hang the run.
	bool held = false;
	for (int tries = 0; tries < 6000 && !held && !Has_Ended(guard.child.Process()); ++tries) {
		held = !Opens_Alone(L"held.bgl");
		if (!held)
			Sleep(10);
	}
	ASSERT_TRUE(held) << "the child never opened the file";

	platform::Kill_Child(guard.child);
	EXPECT_TRUE(Opens_Alone(L"held.bgl")) << "the killed child still holds the file";
	EXPECT_TRUE(DeleteFileW(L"held.bgl")) << "Windows error " << GetLastError();
}

// A child asked to run in a group of its own is started in one, so that a
// Ctrl+C typed where Pemberlin runs never reaches it; one in the shared
// group is not.
struct Group_Case {
	const char *label;
	platform::Process_Group group;
	const char *reported;
};

const Group_Case group_cases[] = {
	{"own", platform::Process_Group::own, "own"},
	{"shared", platform::Process_Group::shared, "shared"},
};

class Process_Group_Test : public Temp_Folder,
			   public ::testing::WithParamInterface<Group_Case> {};

TEST_P(Process_Group_Test, Child_Runs_In_The_Group_Asked_For)
{
	const Group_Case &row = GetParam();
	Child_Guard guard;
	std::string path = Helper_Path("process_group");
	int err = platform::Start_Program(path, {}, platform::Child_Output::whole, guard.child,
					  row.group);
	ASSERT_EQ(Why_Not_Started(err, path), "");
	ASSERT_TRUE(Wait_For_End(guard.child)) << path << " did not end";
	int status = -1;
	ASSERT_TRUE(platform::Reap_Child(guard.child, status));
	EXPECT_EQ(status, 0);
	EXPECT_EQ(platform::Read_Output(guard.child, kNoLimit), row.reported);
}

INSTANTIATE_TEST_SUITE_P(Table, Process_Group_Test, ::testing::ValuesIn(group_cases),
			 [](const auto &info) { return std::string(info.param.label); });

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
	int err = platform::Start_Program(path, {Hanging_Program()}, platform::Child_Output::whole,
					  guard.child);
	ASSERT_EQ(Why_Not_Started(err, path), "");
	DWORD id = Wait_For_Grandchild(guard.child.Process());
	ASSERT_NE(id, 0u) << "the child never started its own";
	HANDLE grandchild = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id);
	ASSERT_NE(grandchild, nullptr);

	GetParam()(guard.child);
	EXPECT_EQ(guard.child.Process(), nullptr);
	bool ended = WaitForSingleObject(grandchild, 60000) == WAIT_OBJECT_0;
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
