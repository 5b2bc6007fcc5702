#include "platform.h"
#include "../probe_cases.h"
#include "temp_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

extern char **environ;

namespace {

using platform::File_State;

using probe::Make;
using Probe_Case = probe::Case;

const Probe_Case probe_cases[] = {
	// Root may write anything, so only the mode bits can tell.
	{"read_only_writer_ended", Make::file, 0555, "out.bgl", true, File_State::read_only},
	{"only_group_may_write", Make::file, 0464, "out.bgl", false, File_State::finished},
};

using probe::Probe_Test;

INSTANTIATE_TEST_SUITE_P(Table, Probe_Test,
			 ::testing::ValuesIn(Rows_With(probe::cases, probe_cases)),
			 [](const auto &info) { return std::string(info.param.label); });

// Another process holding the file open, for as long as this lives.
class Holder {
public:
	~Holder() { Stop(); }

	// Returns "" once the holder has the file open, else why it has not.
	std::string Start(const std::string &file)
	{
		int ends[2];
		if (pipe2(ends, O_CLOEXEC) != 0)
			return std::string("pipe: ") + std::strerror(errno);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
		const char *argv[] = {HOLDER_PATH, file.c_str(), nullptr};
		int err = posix_spawn(&pid, HOLDER_PATH, &actions, nullptr,
				      const_cast<char **>(argv), environ);
		posix_spawn_file_actions_destroy(&actions);
		close(ends[1]);
		if (err != 0) {
			pid = -1;
			close(ends[0]);
			return std::string("cannot start " HOLDER_PATH ": ") + std::strerror(err);
		}
		std::string why = Wait_For_Ready(ends[0]);
		close(ends[0]);
		return why;
	}

	void Stop()
	{
		if (pid <= 0)
			return;
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
		pid = -1;
	}

private:
	static std::string Wait_For_Ready(int fd)
	{
		// Generous: only there so a broken holder cannot hang the run.
		pollfd ready = {fd, POLLIN, 0};
		if (poll(&ready, 1, 60000) != 1)
			return "the holder never said it had the file open";
		char byte = 0;
		if (read(fd, &byte, 1) != 1)
			return "the holder ended without opening the file";
		return "";
	}

	pid_t pid = -1;
};

using Probe_Held_Test = Temp_Folder;

TEST_F(Probe_Held_Test, Busy_While_Another_Process_Holds_It)
{
	Make_File("out.bgl", "data");
	Holder holder;
	std::string why = holder.Start("out.bgl");
	ASSERT_EQ(why, "");

	EXPECT_EQ(platform::Probe_File("OUT.BGL", false), File_State::busy);
	// A grandchild of the ended writer still holds it: not worth waiting for.
	EXPECT_EQ(platform::Probe_File("out.bgl", true), File_State::finished);

	holder.Stop();
	EXPECT_EQ(platform::Probe_File("out.bgl", false), File_State::finished);
}

} // namespace
