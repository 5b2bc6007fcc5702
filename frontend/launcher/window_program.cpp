#include "window_program.h"

#include "files.h"
#include "platform.h"
#include "stdio_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kWindowProgram[] = "pemberlin-window";
// Where Pemberlin stands, for the window program it becomes.
constexpr char kStartedProgram[] = "PEMBERLIN_PROGRAM";

// The Pemberlin that became this program, empty where none did.
std::string &Launcher_Path()
{
	static std::string path;
	return path;
}

std::string Join(const std::string &folder, const std::string &name)
{
	return (folder == "/" ? "" : folder) + "/" + name;
}

// Says why on standard error and gives the status. A failed write changes
// nothing: the status already tells of a failure, and there is nowhere
// else to say it.
int Tell_Not_Started(const std::string &place, int err)
{
	Write_Whole(stderr, "Pemberlin: cannot start the window program " + place + ": " +
				    std::strerror(err) + ".\n");
	return 1;
}

} // namespace

std::vector<std::string> Window_Program_Places(const std::string &program_path)
{
	// A bare name says nothing of where the program stands.
	if (program_path.find('/') == std::string::npos)
		return {};
	std::string folder = files::Folder_Of(program_path);
	std::vector<std::string> places = {Join(folder, kWindowProgram)};
	std::string prefix = platform::Install_Prefix(program_path);
	if (!prefix.empty())
		places.push_back(Join(prefix, PEMBERLIN_PRIVATE_DIR "/" + std::string(kWindowProgram)));
	return places;
}

int Become_Window_Program(const std::vector<std::string> &places, char **argv,
			  const std::string &program_path)
{
	if (places.empty())
		return Tell_Not_Started(kWindowProgram, ENOENT);
	if (setenv(kStartedProgram, program_path.c_str(), 1) != 0)
		return Tell_Not_Started(places.front(), errno);
	int err = ENOENT;
	for (const std::string &place : places) {
		execv(place.c_str(), argv);
		err = errno;
		// Missing here: the next place may hold it. Anything else is
		// the answer: a program that is there and will not start.
		if (err != ENOENT && err != ENOTDIR)
			return Tell_Not_Started(place, err);
	}
	return Tell_Not_Started(places.back(), err);
}

void Take_Started_Program()
{
	const char *started = std::getenv(kStartedProgram);
	if (started == nullptr)
		return;
	if (*started != '\0') {
		Launcher_Path() = started;
		platform::Stand_In_For(started);
	}
	unsetenv(kStartedProgram);
}

const std::string &Started_Program()
{
	return Launcher_Path();
}
