// Starting, watching and reaping children, as both sides of the layer are
// tested: the rows that hold on every system, the runner that captures what
// a helper prints, and the tests written once; each side adds its own rows
// and tests. The side's helper_programs.h finds the helpers, waits for a
// child's end and says what is held open.
#pragma once

#include "helper_programs.h"
#include "platform.h"
#include "shared_rows.h"
#include "temp_folder.h"
#include "test_fakes.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace children {

inline constexpr size_t kNoLimit = 1 << 24;

// Kills whatever a failed test left running, its group included.
struct Child_Guard {
	~Child_Guard() { platform::Kill_Group(child); }
	platform::Child child;
};

inline std::string Why_Not_Started(int err, const std::string &path)
{
#ifdef _WIN32
	// The errno says little where Windows' error has no equivalent: the
	// last Windows error is still there to tell which it was.
	DWORD windows_error = GetLastError();
	return err == 0 ? ""
			: "cannot start " + path + ": " + std::strerror(err) + " (Windows error " +
				  std::to_string(windows_error) + ")";
#else
	return err == 0 ? "" : "cannot start " + path + ": " + std::strerror(err);
#endif
}

// Runs `path` to its end and returns what it printed, up to `limit` bytes.
inline std::string Run_Captured(const std::string &path, const std::vector<std::string> &args,
				size_t limit = kNoLimit)
{
	Child_Guard guard;
	int err = platform::Start_Program(path, args, platform::Child_Output::whole, guard.child);
	EXPECT_EQ(Why_Not_Started(err, path), "");
	if (err != 0)
		return "";
	EXPECT_TRUE(Wait_For_End(guard.child)) << path << " did not end";
	int status = -1;
	EXPECT_TRUE(platform::Reap_Child(guard.child, status));
	EXPECT_EQ(status, 0) << path << " failed";
	return platform::Read_Output(guard.child, limit);
}

// A child that never ends by itself: the fake assembler that hangs, as the
// sequence's tests start it too.
inline std::string Hanging_Program()
{
	return test_fakes::Fake("scasm_hang");
}

struct Arguments_Case {
	const char *label;
	std::vector<std::string> args;
};

inline const Arguments_Case arguments_cases[] = {
	{"none", {}},
	{"empty", {""}},
	{"shell_would_change",
	 {"two words", "\"double\"", "'single'", "a;b", "$(echo hi)", "`echo hi`", "*",
	  "back\\slash", "x > y", "", "  lead and trail  ", "%PATH%", "a&b|c^d", "tab\there"}},
	{"long", {std::string(5000, 'L')}},
};

class Arguments_Test : public Temp_Folder, public ::testing::WithParamInterface<Arguments_Case> {};

TEST_P(Arguments_Test, Arrive_Exactly)
{
	const Arguments_Case &row = GetParam();
	std::string path = Helper_Path("print_args");
	std::string expected = path + '\0';
	for (const std::string &arg : row.args)
		expected += arg + '\0';
	EXPECT_EQ(Run_Captured(path, row.args), expected);
}

using Start_Program_Test = Temp_Folder;

TEST_F(Start_Program_Test, Child_Works_In_Our_Folder)
{
	EXPECT_EQ(Run_Captured(Helper_Path("print_cwd"), {}), folder);
}

// Runs done, nothing of theirs stays open here: a pipe end kept by this side
// would also keep the tail waiting for a writer that never closes.
template <typename Run> void Expect_Nothing_Left_Open(Run run_once)
{
	// The first start sets up what every later one shares.
	run_once();
	std::vector<std::string> before = Open_Handles();
	for (int run = 0; run < 3; ++run)
		run_once();
	EXPECT_EQ(Open_Handles(), before);
}

inline std::string Output_Name(const ::testing::TestParamInfo<platform::Child_Output> &info)
{
	return info.param == platform::Child_Output::tail ? "tail" : "whole";
}

// What stands where a row's program should be.
enum class Make { nothing, folder, file };

struct Start_Failure_Case {
	const char *label;
	Make make;
	const char *name;
	const char *content;
	testing_support::File_Mode mode;
	int expected;
	const char *wine_differs = nullptr; // how, where Wine cannot show the row
};

// Without "#!" a shell would run the file; the start must refuse instead.
inline constexpr char kShellWouldRun[] = "echo ran > ran\n";

inline const Start_Failure_Case start_failure_cases[] = {
	{"missing", Make::nothing, kTool, "", testing_support::kPlainFile, ENOENT},
	{"folder", Make::folder, kTool, "", testing_support::kPlainFile, EACCES,
	 "Wine's CreateProcessW fails on a folder with ERROR_INVALID_HANDLE, not "
	 "ERROR_ACCESS_DENIED"},
	{"not_a_program", Make::file, kTool, kShellWouldRun, kRunnable, ENOEXEC},
};

class Start_Failure_Test : public Temp_Folder,
			   public ::testing::WithParamInterface<Start_Failure_Case> {};

TEST_P(Start_Failure_Test, Gives_Errno_And_No_Child)
{
	const Start_Failure_Case &row = GetParam();
#ifdef _WIN32
	if (row.wine_differs != nullptr && testing_support::Under_Wine())
		GTEST_SKIP() << row.wine_differs;
#endif
	if (row.make == Make::folder)
		Make_Folder(row.name);
	if (row.make == Make::file)
		Make_File(row.name, row.content, row.mode);
	Child_Guard guard;
	EXPECT_EQ(platform::Start_Program(kHere + std::string(row.name), {},
					  platform::Child_Output::whole, guard.child),
		  row.expected);
	EXPECT_EQ(Held(guard.child), "");
	EXPECT_FALSE(Entry_Exists("ran")) << "a shell ran the file";
}

inline constexpr int exit_statuses[] = {0, 1, 42, 255};

// A child run to the status given: how its end is told without a reap, and
// the reap after that, which gives the status and lets go of the child.
inline void Expect_Told_Then_Reaped(int exit_status)
{
	Child_Guard guard;
	std::string path = Helper_Path("exit_with");
	int err = platform::Start_Program(path, {std::to_string(exit_status)},
					  platform::Child_Output::inherited, guard.child);
	ASSERT_EQ(Why_Not_Started(err, path), "");
	ASSERT_TRUE(Wait_For_End(guard.child)) << "the end was never told";
	// Told without a reap: the reap after it still has the status.
	EXPECT_EQ(platform::Describe_End(guard.child), "exit status " + std::to_string(exit_status));
	int status = -1;
	ASSERT_TRUE(platform::Reap_Child(guard.child, status));
	EXPECT_EQ(status, exit_status);
	EXPECT_EQ(Held(guard.child), "") << "the reap let go of nothing";
}

using Running_Child_Test = Temp_Folder;

// Of two children watched, the one that ended is named: here the second.
TEST_F(Running_Child_Test, Wait_Names_The_Child_That_Ended)
{
	Child_Guard running;
	Child_Guard ending;
	ASSERT_EQ(platform::Start_Program(Hanging_Program(), {}, platform::Child_Output::inherited,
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

// What the one owner of a running child does with it.
enum class Owner_Act { drops, replaces, moves_on };

struct Owner_Case {
	const char *label;
	Owner_Act act;
};

inline const Owner_Case owner_cases[] = {
	{"dropped", Owner_Act::drops},
	{"replaced_by_an_empty_one", Owner_Act::replaces},
	{"moved_to_another_owner", Owner_Act::moves_on},
};

class Owner_Test : public Temp_Folder, public ::testing::WithParamInterface<Owner_Case> {};

// The program, its group and what tells its end and keeps its words go with
// the last owner, and only then.
TEST_P(Owner_Test, Ends_And_Closes_What_It_Lets_Go)
{
	Expect_Nothing_Left_Open([] {
		Child_Guard guard;
		std::string path = Hanging_Program();
		int err = platform::Start_Program(path, {}, platform::Child_Output::tail, guard.child,
						  platform::Process_Group::own);
		ASSERT_EQ(Why_Not_Started(err, path), "");
		long pid = Process_Id(guard.child);
		{
			platform::Child kept;
			switch (GetParam().act) {
			case Owner_Act::drops: {
				platform::Child gone = std::move(guard.child);
				break;
			}
			case Owner_Act::replaces:
				guard.child = platform::Child();
				break;
			case Owner_Act::moves_on:
				kept = std::move(guard.child);
				EXPECT_TRUE(test_fakes::Is_Running(pid)) << "a move ended the program";
				break;
			}
			EXPECT_EQ(Held(guard.child), "") << "the old owner still holds the program";
		}
		EXPECT_TRUE(test_fakes::Has_Ended(pid)) << "the program outlived its last owner";
	});
}

INSTANTIATE_TEST_SUITE_P(Table, Owner_Test, ::testing::ValuesIn(owner_cases),
			 [](const auto &info) { return std::string(info.param.label); });

} // namespace children
