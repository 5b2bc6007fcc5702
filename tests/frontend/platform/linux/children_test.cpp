#include "../children_cases.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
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

const Arguments_Case arguments_cases[] = {
	// More output than a pipe holds: a child writing into one would stall.
	{"output_beyond_pipe_size", {std::string(100000, 'P')}},
};

INSTANTIATE_TEST_SUITE_P(Table, Arguments_Test,
			 ::testing::ValuesIn(Rows_With(children::arguments_cases, arguments_cases)),
			 [](const auto &info) { return std::string(info.param.label); });

TEST_F(Start_Program_Test, Child_Reads_From_Dev_Null)
{
	EXPECT_EQ(Run_Captured(Helper_Path("show_stdin"), {}), "/dev/null");
}

// Our own standard input a pipe, as a terminal's or a launcher's would be,
// for as long as this lives: under ctest it is the null device already,
// which would hide a child that inherits it.
class Stdin_Pipe {
public:
	Stdin_Pipe()
	{
		int ends[2];
		saved_ = dup(STDIN_FILENO);
		if (saved_ < 0 || pipe(ends) != 0 || dup2(ends[0], STDIN_FILENO) < 0)
			ADD_FAILURE() << "no pipe as standard input: " << std::strerror(errno);
		close(ends[0]);
		write_end_ = ends[1];
	}
	~Stdin_Pipe()
	{
		dup2(saved_, STDIN_FILENO);
		close(saved_);
		close(write_end_);
	}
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
	Stdin_Pipe ours;
	Child_Guard guard;
	std::string path = Helper_Path("show_stdin");
	int err = platform::Start_Program(path, {}, GetParam(), guard.child);
	ASSERT_EQ(Why_Not_Started(err, path), "");
	ASSERT_TRUE(Wait_For_End(guard.child));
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

// Our own standard input closed, as by "<&-", for as long as this lives;
// put back then, over whatever took its number meanwhile.
class Closed_Stdin {
public:
	Closed_Stdin() : saved_(dup(STDIN_FILENO)) { close(STDIN_FILENO); }
	~Closed_Stdin()
	{
		dup2(saved_, STDIN_FILENO);
		close(saved_);
	}
	Closed_Stdin(const Closed_Stdin &) = delete;
	Closed_Stdin &operator=(const Closed_Stdin &) = delete;

private:
	int saved_;
};

// The file that takes the child's output gets the number of our closed
// standard input, and must not become the child's input.
TEST_F(Start_Program_Test, Output_Is_Captured_Though_Our_Standard_Input_Is_Closed)
{
	Closed_Stdin closed;
	Child_Guard guard;
	std::string path = Helper_Path("print_args");
	int err = platform::Start_Program(path, {"words"}, platform::Child_Output::whole,
					  guard.child);
	ASSERT_EQ(Why_Not_Started(err, path), "");
	ASSERT_TRUE(Wait_For_End(guard.child));
	EXPECT_EQ(platform::Read_Output(guard.child, kNoLimit), path + '\0' + "words" + '\0');
}

TEST_F(Start_Program_Test, Child_Gets_No_Descriptor_Beyond_The_Standard_Three)
{
	// Inheritable, as a library might leave one.
	int fd = open(".", O_RDONLY);
	ASSERT_GE(fd, 3);
	std::string seen = Run_Captured(Helper_Path("list_fds"), {});
	close(fd);
	EXPECT_EQ(seen, "0 1 2");
}

TEST_F(Start_Program_Test, Output_Is_Read_Up_To_The_Limit)
{
	std::string path = Helper_Path("print_args");
	std::string printed = path + '\0' + std::string(100000, 'P') + '\0';
	EXPECT_EQ(Run_Captured(path, {std::string(100000, 'P')}, 70000), printed.substr(0, 70000));
}

// A child that says three times what is kept: its last words, exactly.
TEST_F(Start_Program_Test, Tail_Keeps_The_Last_Bytes)
{
	std::string counting;
	for (int i = 0; i < 100000; ++i)
		counting += static_cast<char>('0' + i % 10);
	std::vector<std::string> args = {std::string(100000, 'a'), counting};
	std::string path = Helper_Path("print_args");
	std::string printed = path + '\0' + args[0] + '\0' + args[1] + '\0';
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

// A child ended by a signal is told so, in the words the box shows after
// "Corvane was ended by": whether or not the system dumped its core, which
// the kernel reports apart from a plain kill.
struct Signal_End_Case {
	const char *label;
	int signal;
	bool core;
	const char *told;
};

const Signal_End_Case signal_end_cases[] = {
	{"abort_with_a_core", SIGABRT, true, "signal 6 (Aborted)"},
	{"abort_without_a_core", SIGABRT, false, "signal 6 (Aborted)"},
	{"segmentation_fault_with_a_core", SIGSEGV, true, "signal 11 (Segmentation fault)"},
	{"segmentation_fault_without_a_core", SIGSEGV, false, "signal 11 (Segmentation fault)"},
	{"quit_with_a_core", SIGQUIT, true, "signal 3 (Quit)"},
};

class Signal_End_Test : public Temp_Folder,
			public ::testing::WithParamInterface<Signal_End_Case> {};

TEST_P(Signal_End_Test, Is_Told_As_The_Signal)
{
	const Signal_End_Case &row = GetParam();
	Child_Guard guard;
	std::string path = Helper_Path("raise_signal");
	std::vector<std::string> args = {std::to_string(row.signal), row.core ? "core" : "no-core"};
	int err = platform::Start_Program(path, args, platform::Child_Output::inherited,
					  guard.child);
	ASSERT_EQ(Why_Not_Started(err, path), "");
	ASSERT_TRUE(Wait_For_End(guard.child)) << "the child never ended";
	siginfo_t end = {};
	ASSERT_EQ(waitid(P_PID, static_cast<id_t>(guard.child.Pid()), &end,
			 WEXITED | WNOHANG | WNOWAIT),
		  0);
	ASSERT_EQ(end.si_status, row.signal) << "the helper did not end by its signal";
	if (row.core && end.si_code != CLD_DUMPED)
		GTEST_SKIP() << "this system wrote no core for the helper (its core_pattern leads "
				"nowhere it may write), so a dumped end cannot be shown";
	EXPECT_EQ(platform::Describe_End(guard.child), row.told);
	int status = -1;
	ASSERT_TRUE(platform::Reap_Child(guard.child, status));
	EXPECT_EQ(status, 128 + row.signal);
}

INSTANTIATE_TEST_SUITE_P(Table, Signal_End_Test, ::testing::ValuesIn(signal_end_cases),
			 [](const auto &info) { return std::string(info.param.label); });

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

pid_t Read_Pid(const std::string &name)
{
	std::ifstream announced(name);
	pid_t pid = 0;
	announced >> pid;
	return pid;
}

// A child's reader goes with the child, though a process that left the
// child's group on purpose (a daemon such as Wine's server) still holds the
// pipe: the program never waits for such a process to end. The holder
// sleeps far longer than a kill takes, so that it still runs after a kill
// that did not wait for it.
TEST_F(Temp_Folder, Tail_Reader_Ends_With_Its_Child_Though_Another_Holds_The_Pipe)
{
	Child_Guard guard;
	int err = platform::Start_Program(
	    "/bin/sh",
	    {"-c", "setsid sh -c 'echo $$ > held.new && mv held.new held && exec sleep 60' & "
		   "exec sleep 60"},
	    platform::Child_Output::tail, guard.child, platform::Process_Group::own);
	ASSERT_EQ(err, 0) << std::strerror(err);
	ASSERT_TRUE(Wait_For([] { return Entry_Exists("held"); })) << "no process took the pipe";
	pid_t holder = Read_Pid("held");
	ASSERT_GT(holder, 0);
	platform::Kill_Child(guard.child);
	bool held_on = !test_fakes::Has_Ended(holder);
	kill(holder, SIGKILL);
	EXPECT_TRUE(held_on) << "killing the child waited for the pipe's other holder to end";
}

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
	// The child started in the program's own group: it leads none that
	// the guard could end it by.
	bool shared = false;
};

const Guard_Case guard_cases[] = {
	{"its_guard", nullptr},
	{"a_new_guard_after_the_first_was_ended", "--end-guard"},
	// What the ended guard held is guarded by the new one, and the ended
	// one is reaped, not left a zombie.
	{"a_new_guard_takes_on_what_the_ended_one_held", "--end-guard-after"},
	// A look whether the child has ended, while it runs, leaves it guarded.
	{"a_child_looked_at_while_it_runs", "--look-first"},
	{"a_child_in_the_programs_group", nullptr, true},
};

class Guard_Test : public Temp_Folder, public ::testing::WithParamInterface<Guard_Case> {};

TEST_P(Guard_Test, Nothing_It_Started_Outlives_The_Program)
{
	if (GetParam().shared) {
		testing_support::Background_Program program(
		    Helper_Path("guarded_start"), {"--shared-group", "/bin/sleep", "600"}, folder);
		ASSERT_TRUE(program.Started());
		ASSERT_TRUE(Wait_For([] { return Entry_Exists("child-pid"); }))
		    << program.Error_So_Far();
		pid_t child = Read_Pid("child-pid");
		ASSERT_GT(child, 0);
		ASSERT_EQ(getpgid(child), getpgid(program.Pid()));
		program.End_Now();
		EXPECT_TRUE(Wait_For([&] { return test_fakes::Has_Ended(child); }))
		    << "the child outlived the program";
		if (!test_fakes::Has_Ended(child))
			kill(child, SIGKILL);
		return;
	}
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

// The program's own children, and whatever the test became the parent of
// as a subreaper, reaped as the test ends; the orphans of the program it
// started come to it once that has ended, a stopped guard too.
class Subreaper {
public:
	Subreaper() { set_ = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
	~Subreaper()
	{
		// Only while unreaped is its number still its own.
		for (pid_t pid : taken_) {
			siginfo_t info = {};
			if (waitid(P_PID, static_cast<id_t>(pid), &info,
				   WEXITED | WNOHANG | WNOWAIT) != 0)
				continue;
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
		prctl(PR_SET_CHILD_SUBREAPER, 0);
	}
	Subreaper(const Subreaper &) = delete;
	Subreaper &operator=(const Subreaper &) = delete;

	bool Set() const { return set_; }
	// A process to end and reap at the end, should it still be the
	// test's child then.
	void Take(pid_t pid) { taken_.push_back(pid); }

private:
	bool set_ = false;
	std::vector<pid_t> taken_;
};

// How the guard ended, once it has, or that it stopped; it is reaped if it
// ended. Only for a guard that is the test's child by then.
std::string Guard_End(pid_t guard)
{
	siginfo_t info = {};
	int got;
	do
		got = waitid(P_PID, static_cast<id_t>(guard), &info, WEXITED | WSTOPPED);
	while (got < 0 && errno == EINTR);
	if (got != 0)
		return std::string("not a child of the test: ") + std::strerror(errno);
	if (info.si_code == CLD_EXITED)
		return "exit status " + std::to_string(info.si_status);
	if (info.si_code == CLD_STOPPED)
		return "stopped by signal " + std::to_string(info.si_status);
	return "ended by signal " + std::to_string(info.si_status);
}

// Whether the process behind `pidfd` ends within a bound far beyond any
// honest case: it is only there so that a broken guard cannot hang the run.
bool Ends(int pidfd)
{
	pollfd end = {pidfd, POLLIN, 0};
	int ready;
	do
		ready = poll(&end, 1, 60000);
	while (ready < 0 && errno == EINTR);
	return ready == 1;
}

// A terminal's signals go to the whole foreground group: a program that
// outlives them, and its guard in its group with it. The guard must outlive
// them too, whatever the program's handling of them was when it was
// forked, and still end the assembler when the program is then killed.
// Sent to the guard alone as well, as kill(1) would.
struct Guard_Signal_Case {
	const char *label;
	int signal;
	bool to_group = true;
};

const Guard_Signal_Case guard_signal_cases[] = {
	{"sigint", SIGINT},	  {"sighup", SIGHUP},	    {"sigquit", SIGQUIT},
	{"sigterm", SIGTERM},	  {"sigtstp", SIGTSTP},	    {"sigttin", SIGTTIN},
	{"sigttou", SIGTTOU},	  {"sigpipe", SIGPIPE},	    {"sigalrm", SIGALRM},
	{"sigusr1", SIGUSR1},	  {"sigusr2", SIGUSR2},	    {"sigio", SIGIO},
	{"sigprof", SIGPROF},	  {"sigvtalrm", SIGVTALRM}, {"sigxcpu", SIGXCPU},
	{"sigxfsz", SIGXFSZ},	  {"sigpwr", SIGPWR},	    {"sigstkflt", SIGSTKFLT},
	{"sigint_to_the_guard_alone", SIGINT, false},
	{"sigterm_to_the_guard_alone", SIGTERM, false},
};

class Guard_Signal_Test : public Temp_Folder,
			  public ::testing::WithParamInterface<Guard_Signal_Case> {};

TEST_P(Guard_Signal_Test, The_Guard_Outlives_It_And_Ends_The_Assembler)
{
	const Guard_Signal_Case &row = GetParam();
	// The guard stays the program's group's: its new parent must not
	// make that group an orphan, which would wake a stopped guard.
	Subreaper reaper;
	ASSERT_TRUE(reaper.Set()) << std::strerror(errno);
	testing_support::Run_Options options;
	options.folder = folder;
	options.own_group = true;
	testing_support::Started_Program program = testing_support::Start_Program(
	    Helper_Path("guarded_start"), {"--outlive-signals", Hanging_Program()}, options);
	ASSERT_EQ(program.failure, "");
	pid_t helper = program.pid;
	reaper.Take(helper);
	bool announced = Wait_For([&] { return Entry_Exists("child-pid"); });
	pid_t assembler = Read_Pid("child-pid");
	pid_t guard = Guard_Of(helper);
	if (!announced || assembler <= 0 || guard <= 0)
		testing_support::End_Now(program);
	ASSERT_TRUE(announced) << testing_support::Finish_Program(program).error;
	ASSERT_GT(assembler, 0);
	ASSERT_GT(guard, 0);
	reaper.Take(assembler);
	reaper.Take(guard);
	int pidfd = static_cast<int>(syscall(SYS_pidfd_open, assembler, 0));
	ASSERT_GE(pidfd, 0) << std::strerror(errno);

	ASSERT_EQ(kill(row.to_group ? -helper : guard, row.signal), 0);
	testing_support::End_Now(program);
	testing_support::Run_Result run = testing_support::Finish_Program(program);
	EXPECT_EQ(run.signal, SIGKILL) << "the program did not outlive the signal";

	// A guard that did not outlive the signal ends the assembler never.
	std::string guard_end = Guard_End(guard);
	bool assembler_ended = guard_end == "exit status 0" && Ends(pidfd);
	close(pidfd);
	EXPECT_EQ(guard_end, "exit status 0") << "the guard did not outlive the signal";
	EXPECT_TRUE(assembler_ended) << "the assembler outlived the program";
}

INSTANTIATE_TEST_SUITE_P(Table, Guard_Signal_Test, ::testing::ValuesIn(guard_signal_cases),
			 [](const auto &info) { return std::string(info.param.label); });

// How the program lets go of a child: reaps it once it has ended, or
// kills it.
struct Let_Go_Case {
	const char *label;
	const char *how;
	// What the child runs: one that ends at once, or one that never does.
	bool ends_by_itself;
};

const Let_Go_Case let_go_cases[] = {
	{"reaped", "reap", true},
	{"killed", "kill", false},
};

std::string Let_Go_Program(const Let_Go_Case &row)
{
	return row.ends_by_itself ? "/bin/true" : Hanging_Program();
}

// A guard someone ended is noticed at the next start; until then the
// program tells a guard that is gone to let go of its children, which must
// not end the program (a window) with SIGPIPE. Linux raises none for a
// packet socket whose peer is gone; each send asks for none all the same,
// which a stream socket or a pipe would need.
class Guard_Gone_Test : public Temp_Folder,
			public ::testing::WithParamInterface<Let_Go_Case> {};

TEST_P(Guard_Gone_Test, The_Program_Lets_Go_Of_Its_Child_And_Ends_As_It_Would)
{
	const Let_Go_Case &row = GetParam();
	testing_support::Run_Options options;
	options.folder = folder;
	testing_support::Run_Result run = testing_support::Run_Program(
	    Helper_Path("guarded_start"),
	    {"--let-go", row.how, "--guard-gone", Let_Go_Program(row)}, options);
	ASSERT_EQ(run.failure, "");
	EXPECT_EQ(run.signal, 0) << "the program was ended by a signal";
	EXPECT_EQ(run.status, 0) << run.error;
}

INSTANTIATE_TEST_SUITE_P(Table, Guard_Gone_Test, ::testing::ValuesIn(let_go_cases),
			 [](const auto &info) { return std::string(info.param.label); });

// The guard is told to let go of a child before the child is reaped: once
// reaped, its number may be another process's, which a guard of an older
// system, ending the group by its number, would end with the program. The
// program dies as it tells the guard (at that very send), and its child
// must then still be unreaped, for the test (its subreaper) to reap.
class Let_Go_Order_Test : public Temp_Folder,
			  public ::testing::WithParamInterface<Let_Go_Case> {};

TEST_P(Let_Go_Order_Test, The_Guard_Lets_Go_Before_The_Number_Is_Free)
{
	const Let_Go_Case &row = GetParam();
	Subreaper reaper;
	ASSERT_TRUE(reaper.Set()) << std::strerror(errno);
	testing_support::Run_Options options;
	options.folder = folder;
	testing_support::Run_Result run = testing_support::Run_Program(
	    Helper_Path("guarded_start"),
	    {"--let-go", row.how, "--die-at-its-word", Let_Go_Program(row)}, options);
	ASSERT_EQ(run.failure, "");
	if (run.status == 3)
		GTEST_SKIP() << run.error;
	pid_t child = Read_Pid("child-pid");
	pid_t guard = Read_Pid("guard-pid");
	ASSERT_GT(child, 0) << run.error;
	ASSERT_GT(guard, 0) << run.error;
	reaper.Take(guard);
	ASSERT_EQ(run.signal, SIGSYS) << "the program never told the guard to let go: "
				      << run.error;
	// Blocks until it has ended, if it is the test's; at once if the
	// program had reaped it.
	siginfo_t end = {};
	int got;
	do
		got = waitid(P_PID, static_cast<id_t>(child), &end, WEXITED);
	while (got < 0 && errno == EINTR);
	EXPECT_EQ(got, 0) << "the program reaped its child before the guard let go of it";
}

INSTANTIATE_TEST_SUITE_P(Table, Let_Go_Order_Test, ::testing::ValuesIn(let_go_cases),
			 [](const auto &info) { return std::string(info.param.label); });

// A child in the program's own group leads no group to end with it: the
// guard ends the child itself.
TEST_F(Temp_Folder, The_Guard_Ends_A_Child_In_The_Programs_Group)
{
	testing_support::Background_Program program(
	    Helper_Path("guarded_start"), {"--shared-group", Hanging_Program()}, folder);
	ASSERT_TRUE(program.Started());
	ASSERT_TRUE(Wait_For([] { return Entry_Exists("child-pid"); })) << program.Error_So_Far();
	pid_t child = Read_Pid("child-pid");
	ASSERT_GT(child, 0);
	ASSERT_EQ(getpgid(child), getpgid(program.Pid()));
	int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
	ASSERT_GE(pidfd, 0) << std::strerror(errno);

	program.End_Now();
	bool ended = Ends(pidfd);
	close(pidfd);
	if (!ended)
		kill(child, SIGKILL);
	EXPECT_TRUE(ended) << "the child outlived the program";
}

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

// A child killed while it waits for the guard's word leaves that word
// unread, and the next start passes over it to its own. The guard is held
// stopped until the first child waits, so that its word comes only once
// the child is gone; that child fills the guard, so the next start's own
// word refuses it where the word left over would let it run.
TEST_F(Temp_Folder, A_Word_Left_By_A_Killed_Child_Is_Not_The_Next_Starts)
{
	constexpr size_t kLimit = 256;
	std::vector<platform::Child> children(kLimit + 1);
	for (size_t i = 0; i + 1 < kLimit; ++i)
		ASSERT_EQ(platform::Start_Program("/bin/sleep", {"60"},
						  platform::Child_Output::inherited, children[i]),
			  0)
		    << "start " << i + 1;
	pid_t guard = Guard_Of(getpid());
	ASSERT_GT(guard, 0);
	ASSERT_EQ(kill(guard, SIGSTOP), 0) << std::strerror(errno);
	std::atomic<pid_t> starter_id = -1;
	std::thread starter([&] {
		starter_id = gettid();
		platform::Start_Program("/bin/sleep", {"60"}, platform::Child_Output::inherited,
					children[kLimit - 1]);
	});
	// The child the starter waits on, once it waits for the guard's word.
	const std::string waits_in = std::to_string(SYS_recvfrom) + ' ';
	pid_t waiting = -1;
	bool waits = Wait_For([&] {
		if (starter_id < 0)
			return false;
		std::ifstream started("/proc/self/task/" + std::to_string(starter_id) + "/children");
		pid_t child = -1;
		if (!(started >> child))
			return false;
		std::ifstream call("/proc/" + std::to_string(child) + "/syscall");
		std::string line;
		if (!std::getline(call, line) || line.rfind(waits_in, 0) != 0)
			return false;
		waiting = child;
		return true;
	});
	if (waits)
		kill(waiting, SIGKILL);
	kill(guard, SIGCONT);
	starter.join();
	ASSERT_TRUE(waits) << "the child never waited for the guard's word";
	EXPECT_EQ(platform::Start_Program("/bin/sleep", {"60"}, platform::Child_Output::inherited,
					  children[kLimit]),
		  EAGAIN);
	EXPECT_FALSE(platform::Has_Process(children[kLimit]));
}

// A child comes to the guard with a pidfd of itself; one the guard cannot
// take (its table of descriptors full, here by a limit set from outside)
// would be a child it could not end: that start fails, and the next one,
// with room again, runs.
TEST_F(Temp_Folder, A_Start_Whose_Pidfd_The_Guard_Cannot_Take_Fails)
{
	platform::Child first, refused, next;
	ASSERT_EQ(platform::Start_Program("/bin/sleep", {"60"}, platform::Child_Output::inherited,
					  first),
		  0);
	pid_t guard = Guard_Of(getpid());
	ASSERT_GT(guard, 0);
	// The limit bounds the numbers: none is free below the lowest one free.
	std::set<rlim_t> open;
	std::error_code unreadable;
	for (const auto &entry : std::filesystem::directory_iterator(
		 "/proc/" + std::to_string(guard) + "/fd", unreadable))
		open.insert(std::stoul(entry.path().filename().string()));
	ASSERT_FALSE(unreadable) << unreadable.message();
	rlim_t lowest_free = 0;
	while (open.contains(lowest_free))
		++lowest_free;
	rlimit before = {}, full = {lowest_free, lowest_free};
	ASSERT_EQ(prlimit(guard, RLIMIT_NOFILE, nullptr, &before), 0);
	full.rlim_max = before.rlim_max;
	ASSERT_EQ(prlimit(guard, RLIMIT_NOFILE, &full, nullptr), 0) << std::strerror(errno);
	EXPECT_EQ(platform::Start_Program("/bin/sleep", {"60"}, platform::Child_Output::inherited,
					  refused),
		  EBADF);
	EXPECT_FALSE(platform::Has_Process(refused));
	ASSERT_EQ(prlimit(guard, RLIMIT_NOFILE, &before, nullptr), 0);
	EXPECT_EQ(platform::Start_Program("/bin/sleep", {"60"}, platform::Child_Output::inherited,
					  next),
		  0);
}

// A child is listed before its exec: one whose exec then fails is taken off
// the list again, so that failed starts, however many, leave the guard room
// for the next.
TEST_F(Temp_Folder, A_Start_That_Fails_At_Its_Exec_Leaves_The_Guard_Room)
{
	constexpr size_t kLimit = 256;
	Make_File("not-a-program", "#!/bin/sh\n", 0644);
	std::string path = folder + "/not-a-program";
	for (size_t i = 0; i <= kLimit; ++i) {
		platform::Child child;
		ASSERT_EQ(platform::Start_Program(path, {}, platform::Child_Output::inherited, child),
			  EACCES)
		    << "start " << i + 1;
	}
	platform::Child child;
	EXPECT_EQ(platform::Start_Program("/bin/sleep", {"60"}, platform::Child_Output::inherited,
					  child),
		  0);
}

TEST(Signal_Defaults_Test, An_Ignored_Sigchld_Is_Handled_By_Default_Again)
{
	struct sigaction ignore = {}, seen = {}, before = {};
	ignore.sa_handler = SIG_IGN;
	ASSERT_EQ(sigaction(SIGCHLD, &ignore, &before), 0);
	platform::Restore_Signal_Defaults();
	ASSERT_EQ(sigaction(SIGCHLD, nullptr, &seen), 0);
	sigaction(SIGCHLD, &before, nullptr);
	EXPECT_EQ(seen.sa_handler, SIG_DFL);
}

// Started by a parent that ignores SIGCHLD, as some launchers do, the
// program still learns how its children ended.
TEST(Signal_Defaults_Test, A_Child_Reports_Its_Status_Though_Sigchld_Was_Ignored)
{
	struct sigaction ignore = {}, before = {};
	ignore.sa_handler = SIG_IGN;
	ASSERT_EQ(sigaction(SIGCHLD, &ignore, &before), 0);
	Child_Guard guard;
	std::string path = Helper_Path("exit_with");
	int err = platform::Start_Program(path, {"7"}, platform::Child_Output::inherited,
					  guard.child);
	EXPECT_EQ(Why_Not_Started(err, path), "");
	int status = -1;
	if (err == 0) {
		EXPECT_TRUE(Wait_For_End(guard.child));
		EXPECT_TRUE(platform::Reap_Child(guard.child, status));
	}
	sigaction(SIGCHLD, &before, nullptr);
	EXPECT_EQ(status, 7);
}

// What the program ignores or blocks for itself is not the child's: a
// converter started by --convert, which ignores SIGPIPE, would otherwise
// write on into a closed pipe; one started with an interrupt held back
// could not be asked to end.
struct Inherited_Signals_Case {
	const char *label;
	std::vector<int> ignored;
	std::vector<int> blocked;
};

const Inherited_Signals_Case inherited_signals_cases[] = {
	{"sigpipe_ignored_as_convert_ignores_it", {SIGPIPE}, {}},
	{"hangups_ignored_as_nohup_leaves_them", {SIGHUP}, {}},
	{"interrupts_held_back_as_convert_holds_them", {}, {SIGINT, SIGTERM, SIGHUP, SIGQUIT}},
	{"ignored_and_blocked", {SIGPIPE, SIGUSR1, SIGXFSZ}, {SIGUSR2, SIGALRM}},
};

class Inherited_Signals_Test : public Temp_Folder,
			       public ::testing::WithParamInterface<Inherited_Signals_Case> {};

TEST_P(Inherited_Signals_Test, Child_Starts_With_Every_Default)
{
	const Inherited_Signals_Case &row = GetParam();
	struct sigaction ignore = {};
	ignore.sa_handler = SIG_IGN;
	std::vector<struct sigaction> before(row.ignored.size());
	for (size_t i = 0; i < row.ignored.size(); ++i)
		ASSERT_EQ(sigaction(row.ignored[i], &ignore, &before[i]), 0);
	sigset_t blocked, kept;
	sigemptyset(&blocked);
	for (int signal : row.blocked)
		sigaddset(&blocked, signal);
	ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &kept), 0);
	std::string seen = Run_Captured(Helper_Path("show_signals"), {});
	pthread_sigmask(SIG_SETMASK, &kept, nullptr);
	for (size_t i = 0; i < row.ignored.size(); ++i)
		sigaction(row.ignored[i], &before[i], nullptr);
	EXPECT_EQ(seen, "ignored: none, blocked: none");
}

INSTANTIATE_TEST_SUITE_P(Table, Inherited_Signals_Test,
			 ::testing::ValuesIn(inherited_signals_cases),
			 [](const auto &info) { return std::string(info.param.label); });

} // namespace
