#include "../children_cases.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>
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

// A Linux pipe holds 65536 bytes by default, so an argument of 100000 overruns it, yet stays below
// the 131072 bytes allowed to a single argument with 4 KiB pages.
const Arguments_Case arguments_cases[] = {
	// More output than a pipe holds: a child writing into one would stall.
	{"output_beyond_pipe_size", {std::string(100000, 'P')}},
};

INSTANTIATE_TEST_SUITE_P(Table, Arguments_Test,
			 ::testing::ValuesIn(Rows_With(children::arguments_cases, arguments_cases)),
			 [](const auto &info) { return std::string(info.param.label); });

TEST_F(Start_Program_Test, Child_Reads_From_Dev_Null)
{
	// The helper prints the link target of its descriptor 0 and no newline, so the whole output is
	// compared.
	EXPECT_EQ(Run_Captured(Helper_Path("show_stdin"), {}), "/dev/null");
}

// Our own standard input a pipe, as a terminal's or a launcher's would be,
// for as long as this lives: under ctest it is the null device already,
// which would hide a child that inherits it.
class Stdin_Pipe {
public:
	// Keeps a copy of descriptor 0, then puts the read end of a new pipe in its place. A child
	// that inherited it would show "pipe:[...]" instead of "/dev/null".
	Stdin_Pipe()
	{
		int ends[2];
		saved_ = dup(STDIN_FILENO);
		if (saved_ < 0 || pipe(ends) != 0 || dup2(ends[0], STDIN_FILENO) < 0)
			ADD_FAILURE() << "no pipe as standard input: " << std::strerror(errno);
		// Descriptor 0 now refers to the read end as well, so this first number for it is no
		// longer needed.
		close(ends[0]);
		write_end_ = ends[1];
	}
	~Stdin_Pipe()
	{
		// dup2 closes what descriptor 0 held before, so this also lets go of the pipe's read end.
		dup2(saved_, STDIN_FILENO);
		close(saved_);
		close(write_end_);
	}
	// A copy would restore and close the same descriptors a second time.
	Stdin_Pipe(const Stdin_Pipe &) = delete;
	Stdin_Pipe &operator=(const Stdin_Pipe &) = delete;

private:
	int saved_ = -1;
	int write_end_ = -1;
};

// Whatever becomes of its output, a child reads from the null device.
class Stdin_Test : public Temp_Folder,
		   public ::testing::WithParamInterface<platform::Child_Output> {};

TEST_P(Stdin_Test, Child_Reads_From_Dev_Null_Not_Ours)
{
	// In place before the start, since a child inherits what descriptor 0 is at that moment.
	Stdin_Pipe ours;
	Child_Guard guard;
	std::string path = Helper_Path("show_stdin");
	int err = platform::Start_Program(path, {}, GetParam(), guard.child);
	ASSERT_EQ(Why_Not_Started(err, path), "");
	ASSERT_TRUE(Wait_For_End(guard.child));
	// The output mode decides the reader: Read_Tail goes with tail, Read_Output with whole.
	std::string shown = GetParam() == platform::Child_Output::tail
				    ? platform::Read_Tail(guard.child, 5000)
				    : platform::Read_Output(guard.child, kNoLimit);
	int status = -1;
	ASSERT_TRUE(platform::Reap_Child(guard.child, status));
	EXPECT_EQ(status, 0);
	EXPECT_EQ(shown, "/dev/null");
}

INSTANTIATE_TEST_SUITE_P(Outputs, Stdin_Test,
			 ::testing::Values(platform::Child_Output::whole,
					   platform::Child_Output::tail),
			 Output_Name);

TEST_F(Start_Program_Test, Child_Gets_No_Descriptor_Beyond_The_Standard_Three)
{
	// Inheritable, as a library might leave one.
	int fd = open(".", O_RDONLY);
	// A lower number would be one of the standard three, which the child has anyway, and the test
	// would prove nothing.
	ASSERT_GE(fd, 3);
	// The helper leaves out the descriptor it lists the folder with, so it adds nothing to the
	// answer.
	std::string seen = Run_Captured(Helper_Path("list_fds"), {});
	close(fd);
	EXPECT_EQ(seen, "0 1 2");
}

TEST_F(Start_Program_Test, Output_Is_Read_Up_To_The_Limit)
{
	std::string path = Helper_Path("print_args");
	// print_args ends each argument, argv[0] included, with a zero byte. The path is far shorter
	// than 70000 bytes, so the limit cuts within the run of P's.
	std::string printed = path + '\0' + std::string(100000, 'P') + '\0';
	EXPECT_EQ(Run_Captured(path, {std::string(100000, 'P')}, 70000), printed.substr(0, 70000));
}

// A child that says three times what is kept: its last words, exactly.
TEST_F(Start_Program_Test, Tail_Keeps_The_Last_Bytes)
{
	// Digits repeating every ten bytes reveal a tail that starts one byte off, which a run of one
	// letter would hide.
	std::string counting;
	for (int i = 0; i < 100000; ++i)
		counting += static_cast<char>('0' + i % 10);
	std::vector<std::string> args = {std::string(100000, 'a'), counting};
	std::string path = Helper_Path("print_args");
	std::string printed = path + '\0' + args[0] + '\0' + args[1] + '\0';
	// A little over 200000 bytes are printed, so passing this puts the limit below about 70000:
	// the expected tail then lies wholly in the digits and their closing zero byte.
	ASSERT_GT(printed.size(), 3 * platform::kTailLimit);
	Child_Guard guard;
	int err = platform::Start_Program(path, args, platform::Child_Output::tail, guard.child);
	ASSERT_EQ(Why_Not_Started(err, path), "");
	ASSERT_TRUE(Wait_For_End(guard.child));
	EXPECT_EQ(platform::Read_Tail(guard.child, 5000),
		  printed.substr(printed.size() - platform::kTailLimit));
}

class Descriptors_Test : public Temp_Folder,
			 public ::testing::WithParamInterface<platform::Child_Output> {};

TEST_P(Descriptors_Test, Stay_As_They_Were_After_Each_Run)
{
	const std::string path = Helper_Path("print_args");
	// The guard is local to the lambda, so it is destroyed before Expect_Nothing_Left_Open has
	// control again. A failed ASSERT in here leaves the lambda only, not the test.
	children::Expect_Nothing_Left_Open([&path] {
		Child_Guard guard;
		int err = platform::Start_Program(path, {"words"}, GetParam(), guard.child);
		ASSERT_EQ(Why_Not_Started(err, path), "");
		ASSERT_TRUE(Wait_For_End(guard.child));
		if (GetParam() == platform::Child_Output::tail)
			EXPECT_EQ(platform::Read_Tail(guard.child, 5000),
				  path + '\0' + "words" + '\0');
		else
			platform::Read_Output(guard.child, kNoLimit);
		int status = -1;
		EXPECT_TRUE(platform::Reap_Child(guard.child, status));
	});
}

INSTANTIATE_TEST_SUITE_P(Outputs, Descriptors_Test,
			 ::testing::Values(platform::Child_Output::whole,
					   platform::Child_Output::tail),
			 Output_Name);

// Mode 0644 gives nobody the right to execute. Root too needs at least one execute bit, so EACCES
// is expected whoever runs the suite.
const children::Start_Failure_Case start_failure_cases[] = {
	{"not_executable", children::Make::file, kTool, "#!/bin/sh\n", 0644, EACCES},
};

INSTANTIATE_TEST_SUITE_P(
    Table, Start_Failure_Test,
    ::testing::ValuesIn(Rows_With(children::start_failure_cases, start_failure_cases)),
    [](const auto &info) { return std::string(info.param.label); });

class Exit_Status_Test : public Temp_Folder, public ::testing::WithParamInterface<int> {};

TEST_P(Exit_Status_Test, Reap_Gives_Status_Once_Pidfd_Is_Readable)
{
	children::Expect_Told_Then_Reaped(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, Exit_Status_Test, ::testing::ValuesIn(children::exit_statuses));

TEST_F(Running_Child_Test, Not_Reaped_While_Running_Then_Killed)
{
	Child_Guard guard;
	std::string path = Hanging_Program();
	int err = platform::Start_Program(path, {}, platform::Child_Output::whole, guard.child);
	ASSERT_EQ(Why_Not_Started(err, path), "");
	pollfd end = {guard.child.Pidfd(), POLLIN, 0};
	EXPECT_EQ(poll(&end, 1, 0), 0) << "the pidfd is readable before the end";
	int status = -1;
	EXPECT_FALSE(platform::Reap_Child(guard.child, status));

	pid_t pid = guard.child.Pid();
	platform::Kill_Child(guard.child);
	EXPECT_EQ(Held(guard.child), "");
	EXPECT_EQ(kill(pid, 0), -1) << "the child is still there";
	EXPECT_EQ(errno, ESRCH) << "the child was not reaped";
}

TEST_F(Running_Child_Test, Ended_By_Signal_Gives_128_Plus_Signal)
{
	Child_Guard guard;
	std::string path = Hanging_Program();
	int err = platform::Start_Program(path, {}, platform::Child_Output::inherited, guard.child);
	ASSERT_EQ(Why_Not_Started(err, path), "");
	ASSERT_EQ(kill(guard.child.Pid(), SIGTERM), 0);
	ASSERT_TRUE(Wait_For_End(guard.child)) << "the pidfd never became readable";
	int status = -1;
	ASSERT_TRUE(platform::Reap_Child(guard.child, status));
	EXPECT_EQ(status, 128 + SIGTERM);
}

TEST_F(Running_Child_Test, Shared_Group_Has_No_Group_Of_Its_Own)
{
	Child_Guard guard;
	std::string path = Hanging_Program();
	int err = platform::Start_Program(path, {}, platform::Child_Output::inherited, guard.child);
	ASSERT_EQ(Why_Not_Started(err, path), "");
	EXPECT_EQ(guard.child.Group(), -1);
	EXPECT_EQ(getpgid(guard.child.Pid()), getpgrp());
}

// The limits only keep a broken helper from hanging the run.
bool Wait_For(const std::function<bool()> &done)
{
	// 6000 rounds of 10 ms come to about a minute. The condition is asked before each sleep, so
	// one that already holds costs no wait.
	for (int i = 0; i < 6000; ++i) {
		if (done())
			return true;
		usleep(10000);
	}
	return false;
}

// A number a helper announced (helpers/announce.h); 0 where none is.
// The parent of a process, or -1 where it is gone (reaped).
pid_t Parent_Of(pid_t pid)
{
	std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
	std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
	size_t close = text.rfind(')');
	if (close == std::string::npos)
		return -1;
	char state = 0;
	pid_t parent = -1;
	std::istringstream fields(text.substr(close + 1));
	fields >> state >> parent;
	return parent;
}

// The guard of a program: its child that never execs, found by the name it
// gives itself.
pid_t Guard_Of(pid_t program)
{
	std::string task = "/proc/" + std::to_string(program) + "/task/" + std::to_string(program);
	std::ifstream children(task + "/children");
	for (pid_t child; children >> child;) {
		std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
		std::string name;
		if (std::getline(comm, name) && name == "pemberlin-guard")
			return child;
	}
	return -1;
}

// A number a helper announced (helpers/announce.h); 0 where none is.
pid_t Read_Pid(const std::string &name)
{
	std::ifstream announced(name);
	// A stream that failed to open leaves this untouched, so the 0 set here is what the caller
	// gets.
	pid_t pid = 0;
	announced >> pid;
	return pid;
}

// One way of ending a group and what must be seen afterwards. The two term strings go to
// group_of_two as its argv[1] and argv[2].
struct Group_End_Case {
	const char *label;
	const char *leader_term; // how the leader takes SIGTERM
	const char *worker_term; // how its worker does
	bool with_grace;	 // End_Group, else Kill_Group
	bool tidied;		 // whether the worker got to tidy up
	int grace_ms = 300;
	// End_Group returns as soon as the group is gone, well within a
	// grace this long: not a speed goal, the difference between a wait
	// that ends and one that runs its course.
	bool prompt = false;
};

// In the first row the worker would tidy, but SIGKILL runs no handler, so "tidied" is not
// expected. Where a worker outlives its leader, the leader ends on SIGTERM while the worker
// ignores it, so only the kill after the 300 ms grace ends the worker.
const Group_End_Case group_end_cases[] = {
	{"kill_ends_all_at_once", "default", "tidy", false, false},
	{"end_lets_them_tidy", "default", "tidy", true, true},
	{"end_kills_what_ignores_it", "ignore", "ignore", true, false},
	{"end_kills_a_worker_outliving_its_leader", "default", "ignore", true, false},
	// Tidying takes a third of the grace: it is waited for, not cut short.
	{"end_waits_for_a_slow_tidy", "default", "tidy-slowly", true, true},
	// Gone at once, the group costs no grace.
	{"end_returns_once_the_group_is_gone", "default", "default", true, false, 5000, true},
};

class Group_End_Test : public Temp_Folder,
		       public ::testing::WithParamInterface<Group_End_Case> {};

TEST_P(Group_End_Test, Nothing_Of_The_Group_Is_Left)
{
	const Group_End_Case &row = GetParam();
	Child_Guard guard;
	std::string path = Helper_Path("group_of_two");
	int err = platform::Start_Program(path, {row.leader_term, row.worker_term},
					  platform::Child_Output::inherited, guard.child,
					  platform::Process_Group::own);
	ASSERT_EQ(Why_Not_Started(err, path), "");
	pid_t leader = guard.child.Pid();
	EXPECT_EQ(guard.child.Group(), leader);
	EXPECT_EQ(getpgid(leader), leader);
	ASSERT_TRUE(Wait_For([] { return Entry_Exists("worker-pid"); })) << "no worker";
	pid_t worker = Read_Pid("worker-pid");
	ASSERT_GT(worker, 0);
	EXPECT_EQ(getpgid(worker), leader);
	EXPECT_TRUE(platform::Group_Has_Live_Members(leader));

	auto ending = std::chrono::steady_clock::now();
	if (row.with_grace)
		platform::End_Group(guard.child, row.grace_ms);
	else
		platform::Kill_Group(guard.child);
	auto waited = std::chrono::steady_clock::now() - ending;
	if (row.prompt) {
		EXPECT_LT(waited, std::chrono::milliseconds(row.grace_ms / 2))
		    << "the grace was waited out for a group already gone";
	}

	EXPECT_EQ(guard.child.Pid(), -1);
	EXPECT_EQ(guard.child.Group(), -1);
	EXPECT_EQ(kill(leader, 0), -1) << "the leader was not reaped";
	EXPECT_TRUE(Wait_For([&] { return test_fakes::Has_Ended(worker); }))
	    << "the worker still runs";
	EXPECT_FALSE(platform::Group_Has_Live_Members(leader));
	EXPECT_EQ(Entry_Exists("tidied"), row.tidied);
}

INSTANTIATE_TEST_SUITE_P(Table, Group_End_Test, ::testing::ValuesIn(group_end_cases),
			 [](const auto &info) { return std::string(info.param.label); });

// A program that starts an assembler and is then ended by SIGKILL, which
// it cannot catch: its guard ends the assembler and all it started.
struct Guard_Case {
	const char *label;
	const char *end_guard; // how someone ended a guard, if someone did
};

const Guard_Case guard_cases[] = {
	{"its_guard", nullptr},
	{"a_new_guard_after_the_first_was_ended", "--end-guard"},
	// What the ended guard held is guarded by the new one, and the ended
	// one is reaped, not left a zombie.
	{"a_new_guard_takes_on_what_the_ended_one_held", "--end-guard-after"},
};

class Guard_Test : public Temp_Folder, public ::testing::WithParamInterface<Guard_Case> {};

TEST_P(Guard_Test, Nothing_It_Started_Outlives_The_Program)
{
	std::vector<std::string> args = {Helper_Path("group_of_two"), "ignore", "ignore"};
	bool renewed_after = GetParam().end_guard && std::string(GetParam().end_guard) ==
							 "--end-guard-after";
	if (GetParam().end_guard)
		args.insert(args.begin(), GetParam().end_guard);
	testing_support::Background_Program program(Helper_Path("guarded_start"), args, folder);
	ASSERT_TRUE(program.Started());
	ASSERT_TRUE(Wait_For([] { return Entry_Exists("child-pid") && Entry_Exists("worker-pid"); }))
	    << program.Error_So_Far();
	pid_t leader = Read_Pid("child-pid");
	pid_t worker = Read_Pid("worker-pid");
	ASSERT_GT(leader, 0);
	ASSERT_GT(worker, 0);
	ASSERT_EQ(getpgid(worker), leader);
	if (renewed_after) {
		ASSERT_TRUE(Wait_For([] { return Entry_Exists("renewed"); }))
		    << program.Error_So_Far();
		// Reaped before the start that renewed it returned.
		pid_t old_guard = Read_Pid("old-guard-pid");
		ASSERT_GT(old_guard, 0);
		EXPECT_NE(Parent_Of(old_guard), program.Pid()) << "the ended guard was left a zombie";
	}

	program.End_Now();
	EXPECT_TRUE(Wait_For([&] { return test_fakes::Has_Ended(leader); }))
	    << "the assembler outlived the program";
	EXPECT_TRUE(Wait_For([&] { return test_fakes::Has_Ended(worker); }))
	    << "what the assembler started outlived the program";
	kill(-leader, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Table, Guard_Test, ::testing::ValuesIn(guard_cases),
			 [](const auto &info) { return std::string(info.param.label); });

#ifndef PIDFD_SIGNAL_PROCESS_GROUP
#define PIDFD_SIGNAL_PROCESS_GROUP (1u << 2)
#endif

// The guard of a program ended by SIGKILL ends only what that program
// started: a child of it that had ended, and whose number another process
// has since been given, is not signalled, nor is that process's group. The
// guard is held stopped while the test reaps the orphan and brings the next
// process up under its number; needs root (ns_last_pid), and a system that
// signals a group through a pidfd (Linux 6.9).
TEST_F(Temp_Folder, The_Guard_Never_Ends_A_Process_That_Took_A_Listed_Number)
{
	int probe = static_cast<int>(syscall(SYS_pidfd_open, getpid(), 0));
	// Our own group is not named after us: "no such group" says the flag
	// is known, EINVAL that it is not.
	bool by_pidfd = probe >= 0 && (syscall(SYS_pidfd_send_signal, probe, 0, nullptr,
					       PIDFD_SIGNAL_PROCESS_GROUP) == 0 ||
				       errno != EINVAL);
	if (probe >= 0)
		close(probe);
	if (!by_pidfd)
		GTEST_SKIP() << "this system signals no group through a pidfd: the guard ends a "
				"group by its number, which a full turn of process numbers could "
				"give another";
	int last_pid = open("/proc/sys/kernel/ns_last_pid", O_WRONLY);
	if (last_pid < 0)
		GTEST_SKIP() << "the next process number cannot be chosen here (needs root)";
	ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
	pid_t helper = -1, guard = -1, listed = -1, impostor = -1;
	{
		testing_support::Background_Program program(Helper_Path("guarded_start"),
							    {"/bin/true"}, folder);
		ASSERT_TRUE(program.Started());
		ASSERT_TRUE(Wait_For([] { return Entry_Exists("child-pid"); }))
		    << program.Error_So_Far();
		helper = program.Pid();
		listed = Read_Pid("child-pid");
		guard = Guard_Of(helper);
		ASSERT_GT(guard, 0);
		ASSERT_EQ(kill(guard, SIGSTOP), 0);
		program.End_Now();
	}
	// The program's ended child, an orphan now, is ours to reap.
	ASSERT_EQ(waitpid(listed, nullptr, 0), listed);
	for (int attempt = 0; attempt < 20 && impostor != listed; ++attempt) {
		if (impostor > 0) {
			kill(impostor, SIGKILL);
			waitpid(impostor, nullptr, 0);
		}
		std::string before = std::to_string(listed - 1);
		ASSERT_EQ(pwrite(last_pid, before.data(), before.size(), 0),
			  static_cast<ssize_t>(before.size()));
		impostor = fork();
		if (impostor == 0) {
			setpgid(0, 0);
			for (;;)
				pause();
		}
	}
	close(last_pid);
	setpgid(impostor, impostor);
	bool took_it = impostor == listed;
	kill(guard, SIGCONT);
	int guard_status = 0;
	ASSERT_EQ(waitpid(guard, &guard_status, 0), guard);
	// Whatever the guard sent was sent before it ended: of its SIGKILL
	// and our SIGTERM, the SIGKILL would end the process.
	kill(impostor, SIGTERM);
	int status = 0;
	waitpid(impostor, &status, 0);
	bool spared = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
	prctl(PR_SET_CHILD_SUBREAPER, 0);
	if (!took_it)
		GTEST_SKIP() << "another process took the number first";
	EXPECT_TRUE(spared) << "the guard ended a process that only had a listed number";
}

// A child started from a thread that then ends lives on: a child belongs to
// the program, not to the thread that started it. It is told to end by a
// file once the thread is wholly gone, and its status tells whether it was
// killed before it could.
TEST_F(Temp_Folder, A_Child_Outlives_The_Thread_That_Started_It)
{
	Child_Guard guard;
	int err = -1;
	pid_t thread_id = -1;
	std::thread starter([&] {
		thread_id = gettid();
		err = platform::Start_Program(
		    "/bin/sh", {"-c", "while [ ! -e go ]; do sleep 0.01; done; exit 7"},
		    platform::Child_Output::inherited, guard.child);
	});
	starter.join();
	ASSERT_EQ(err, 0);
	std::string task = "/proc/self/task/" + std::to_string(thread_id);
	ASSERT_TRUE(Wait_For([&] { return access(task.c_str(), F_OK) != 0; }))
	    << "the thread never went";
	Make_File("go", "");
	ASSERT_TRUE(Wait_For_End(guard.child));
	int status = -1;
	ASSERT_TRUE(platform::Reap_Child(guard.child, status));
	EXPECT_EQ(status, 7) << "ended with its thread";
}

// The guard holds a bounded number of children: at its limit a start still
// runs guarded; one past it fails rather than run with nothing to end it.
TEST_F(Temp_Folder, A_Start_The_Guard_Cannot_List_Fails)
{
	constexpr size_t kLimit = 256;
	std::vector<platform::Child> children(kLimit + 1);
	for (size_t i = 0; i < kLimit; ++i)
		ASSERT_EQ(platform::Start_Program("/bin/sleep", {"60"},
						  platform::Child_Output::inherited, children[i]),
			  0)
		    << "start " << i + 1;
	EXPECT_EQ(platform::Start_Program("/bin/sleep", {"60"}, platform::Child_Output::inherited,
					  children[kLimit]),
		  EAGAIN);
	EXPECT_FALSE(platform::Has_Process(children[kLimit]));
	// Room again once one is off the list.
	platform::Kill_Child(children[0]);
	EXPECT_EQ(platform::Start_Program("/bin/sleep", {"60"}, platform::Child_Output::inherited,
					  children[kLimit]),
		  0);
}

TEST(Signal_Defaults_Test, An_Ignored_Sigchld_Is_Handled_By_Default_Again)
{
	struct sigaction ignore = {}, seen = {}, before = {};
	ignore.sa_handler = SIG_IGN;
	ASSERT_EQ(sigaction(SIGCHLD, &ignore, &before), 0);
	platform::Restore_Signal_Defaults();
	ASSERT_EQ(sigaction(SIGCHLD, nullptr, &seen), 0);
	// Put back before the check, so that later tests in this process find the handling they had.
	sigaction(SIGCHLD, &before, nullptr);
	EXPECT_EQ(seen.sa_handler, SIG_DFL);
}

// Started by a parent that ignores SIGCHLD, as some launchers do, the
// program still learns how its children ended.
TEST(Signal_Defaults_Test, A_Child_Reports_Its_Status_Though_Sigchld_Was_Ignored)
{
	struct sigaction ignore = {}, before = {};
	// While SIGCHLD is ignored, Linux discards an ended child's status instead of keeping it for
	// waitpid, which would lose the 7.
	ignore.sa_handler = SIG_IGN;
	ASSERT_EQ(sigaction(SIGCHLD, &ignore, &before), 0);
	Child_Guard guard;
	std::string path = Helper_Path("exit_with");
	int err = platform::Start_Program(path, {"7"}, platform::Child_Output::inherited,
					  guard.child);
	// EXPECT and the test of err, not ASSERT: leaving early would skip the sigaction below and
	// keep SIGCHLD changed for later tests.
	EXPECT_EQ(Why_Not_Started(err, path), "");
	int status = -1;
	if (err == 0) {
		EXPECT_TRUE(Wait_For_End(guard.child));
		EXPECT_TRUE(platform::Reap_Child(guard.child, status));
	}
	sigaction(SIGCHLD, &before, nullptr);
	EXPECT_EQ(status, 7);
}

} // namespace
