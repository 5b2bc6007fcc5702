/*
 * Starts real helper programs through the platform layer and checks what comes back: their
 * arguments, working folder, standard input, exit status and captured output. Run_Captured takes a
 * child the whole way, from start through wait and reap to reading its output, and the tests of
 * arguments, folder and input compare that text. The other tests drive a Child themselves, to see
 * its fields and the cases of a failed start, a running child and a death by signal. Each Child
 * sits in a guard, so a test that stops early leaves no process behind.
 */
#include "platform.h"
#include "temp_folder.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Kills whatever a failed test left running.
struct Child_Guard {
	// Also runs for a child never started or already reaped, so Kill_Child has to accept both.
	~Child_Guard() { platform::Kill_Child(child); }
	platform::Child child;
};

// Waits on the pidfd, as the window does; the limit only keeps a broken
// child from hanging the run.
bool Wait_For_End(const platform::Child &child)
{
	pollfd end = {child.pidfd, POLLIN, 0};
	// A timeout gives 0 and a failed poll gives -1, so both count as not ended.
	return poll(&end, 1, 60000) == 1 && (end.revents & POLLIN) != 0;
}

std::string Why_Not_Started(int err, const char *path)
{
	// Empty on success, so that comparing with "" prints the reason when a start fails.
	return err == 0 ? "" : std::string("cannot start ") + path + ": " + std::strerror(err);
}

// Runs `path` to its end and returns what it printed.
std::string Run_Captured(const char *path, const std::vector<std::string> &args)
{
	Child_Guard guard;
	int err = platform::Start_Program(path, args, true, guard.child);
	EXPECT_EQ(Why_Not_Started(err, path), "");
	if (err != 0)
		return "";
	// The wait comes first because Reap_Child returns false while the child still runs.
	EXPECT_TRUE(Wait_For_End(guard.child)) << path << " did not end";
	int status = -1;
	EXPECT_TRUE(platform::Reap_Child(guard.child, status));
	EXPECT_EQ(status, 0) << path << " failed";
	// Read only after the end and the reap: nobody drains the output while the child runs, and the
	// reap must leave it readable.
	return platform::Read_Output(guard.child);
}

struct Arguments_Case {
	const char *label;
	std::vector<std::string> args;
};

const Arguments_Case arguments_cases[] = {
	{"none", {}},
	{"empty", {""}},
	{"shell_would_change",
	 {"two words", "\"double\"", "'single'", "a;b", "$(echo hi)", "`echo hi`", "*",
	  "back\\slash", "x > y", "", "  lead and trail  "}},
	{"long", {std::string(5000, 'L')}},
	// More output than a pipe holds: a child writing into one would stall.
	{"output_beyond_pipe_size", {std::string(100000, 'P')}},
};

class Arguments_Test : public Temp_Folder,
		       public ::testing::WithParamInterface<Arguments_Case> {};

TEST_P(Arguments_Test, Arrive_Exactly)
{
	const Arguments_Case &row = GetParam();
	// Each argument ends in a zero byte, the path first: no arguments give the path and one zero,
	// a single empty argument gives two. Adding the character '\0' matters, as the literal "\0"
	// would append nothing.
	std::string expected = std::string(PRINT_ARGS_PATH) + '\0';
	for (const std::string &arg : row.args)
		expected += arg + '\0';
	EXPECT_EQ(Run_Captured(PRINT_ARGS_PATH, row.args), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Arguments_Test, ::testing::ValuesIn(arguments_cases),
			 [](const auto &info) { return std::string(info.param.label); });

using Start_Program_Test = Temp_Folder;

TEST_F(Start_Program_Test, Child_Works_In_Our_Folder)
{
	EXPECT_EQ(Run_Captured(PRINT_CWD_PATH, {}), folder);
}

TEST_F(Start_Program_Test, Child_Reads_From_Dev_Null)
{
	EXPECT_EQ(Run_Captured(SHOW_STDIN_PATH, {}), "/dev/null");
}

struct Start_Failure_Case {
	const char *label;
	const char *content; // nullptr: make a folder; "": make nothing
	mode_t mode;
	int expected;
};

const Start_Failure_Case start_failure_cases[] = {
	{"missing", "", 0, ENOENT},
	{"not_executable", "#!/bin/sh\n", 0644, EACCES},
	{"folder", nullptr, 0, EACCES},
	// Without "#!" a shell would run it; we must refuse instead.
	{"not_a_program", "echo ran > ran\n", 0755, ENOEXEC},
};

class Start_Failure_Test : public Temp_Folder,
			   public ::testing::WithParamInterface<Start_Failure_Case> {};

TEST_P(Start_Failure_Test, Gives_Errno_And_No_Child)
{
	const Start_Failure_Case &row = GetParam();
	// The null check must come first, since the next test reads content[0].
	if (row.content == nullptr)
		Make_Folder("tool");
	else if (row.content[0] != '\0')
		Make_File("tool", row.content, row.mode);
	Child_Guard guard;
	EXPECT_EQ(platform::Start_Program("./tool", {}, true, guard.child), row.expected);
	// A failed start leaves the child empty, with no process and no descriptor to let go of.
	EXPECT_EQ(guard.child.pid, -1);
	EXPECT_EQ(guard.child.pidfd, -1);
	EXPECT_EQ(guard.child.output_fd, -1);
	EXPECT_FALSE(Entry_Exists("ran")) << "a shell ran the file";
}

INSTANTIATE_TEST_SUITE_P(Table, Start_Failure_Test, ::testing::ValuesIn(start_failure_cases),
			 [](const auto &info) { return std::string(info.param.label); });

class Exit_Status_Test : public Temp_Folder, public ::testing::WithParamInterface<int> {};

TEST_P(Exit_Status_Test, Reap_Gives_Status_Once_Pidfd_Is_Readable)
{
	Child_Guard guard;
	int err = platform::Start_Program(EXIT_WITH_PATH, {std::to_string(GetParam())},
					  false, guard.child);
	ASSERT_EQ(Why_Not_Started(err, EXIT_WITH_PATH), "");
	EXPECT_EQ(guard.child.output_fd, -1);
	ASSERT_TRUE(Wait_For_End(guard.child)) << "the pidfd never became readable";
	int status = -1;
	ASSERT_TRUE(platform::Reap_Child(guard.child, status));
	EXPECT_EQ(status, GetParam());
	EXPECT_EQ(guard.child.pidfd, -1) << "the pidfd was not closed";
}

INSTANTIATE_TEST_SUITE_P(Table, Exit_Status_Test, ::testing::Values(0, 1, 42, 255));

using Running_Child_Test = Temp_Folder;

TEST_F(Running_Child_Test, Not_Reaped_While_Running_Then_Killed)
{
	Child_Guard guard;
	int err = platform::Start_Program(HANG_PATH, {}, true, guard.child);
	ASSERT_EQ(Why_Not_Started(err, HANG_PATH), "");
	pollfd end = {guard.child.pidfd, POLLIN, 0};
	// A zero timeout makes poll return at once, and 0 means nothing is ready yet.
	EXPECT_EQ(poll(&end, 1, 0), 0) << "the pidfd is readable before the end";
	int status = -1;
	EXPECT_FALSE(platform::Reap_Child(guard.child, status));

	// Copied first, because Kill_Child sets the field to -1, and kill with -1 addresses many
	// processes instead of one.
	pid_t pid = guard.child.pid;
	platform::Kill_Child(guard.child);
	EXPECT_EQ(guard.child.pid, -1);
	EXPECT_EQ(guard.child.pidfd, -1);
	EXPECT_EQ(guard.child.output_fd, -1);
	// Signal 0 sends nothing and only looks the process up. A dead but unreaped child would still
	// be found, so ESRCH shows the reap too.
	EXPECT_EQ(kill(pid, 0), -1) << "the child is still there";
	EXPECT_EQ(errno, ESRCH) << "the child was not reaped";
}

TEST_F(Running_Child_Test, Ended_By_Signal_Gives_128_Plus_Signal)
{
	Child_Guard guard;
	int err = platform::Start_Program(HANG_PATH, {}, false, guard.child);
	ASSERT_EQ(Why_Not_Started(err, HANG_PATH), "");
	ASSERT_EQ(kill(guard.child.pid, SIGTERM), 0);
	ASSERT_TRUE(Wait_For_End(guard.child)) << "the pidfd never became readable";
	int status = -1;
	ASSERT_TRUE(platform::Reap_Child(guard.child, status));
	// Follows the shells' convention: SIGTERM is 15, so the status is 143.
	EXPECT_EQ(status, 128 + SIGTERM);
}

} // namespace
