// An assembler that records what the program that started it has mapped
// while it runs: /proc/PPID/maps into "parent-maps" (whole once it has its
// name), and that program's number into "parent-pid". Then it waits as
// scasm_tidy does: it writes "tidied" on SIGTERM, then ends.
#include "fake.h"

#include <signal.h>

#include <cstdio>
#include <string>

namespace {

void Write_Record(const char *name, const std::string &content)
{
	fake::File file = fake::Open_Record(name, fake::Mode::truncate);
	fake::Put(file, content);
	if (!fake::Close(file))
		fake::Fail(97);
}

void Record_Parent_Maps()
{
	const std::string parent = std::to_string(getppid());
	const std::string maps = fake::Read_Or(("/proc/" + parent + "/maps").c_str(), "");
	Write_Record("parent-maps.part", maps);
	if (std::rename("parent-maps.part", "parent-maps") != 0)
		fake::Fail(96);
	Write_Record("parent-pid", parent);
}

} // namespace

int Program_Main(int argc, char **argv)
{
	signal(SIGTERM, fake::Tidy_And_End);
	fake::Record_Call(argc, argv);
	Record_Parent_Maps();
	for (;;)
		pause();
}
