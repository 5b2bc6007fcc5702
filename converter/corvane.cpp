#include "corvane.h"

#include "mdl.h"
#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace corvane {

namespace {

// The one way the converter fails: one message on standard output, the
// path as it was passed and no line end after it, then exit status 1.
[[noreturn]] void Fail(const char *format, const char *path)
{
	std::printf(format, path);
	std::fflush(stdout);
	std::exit(kExitFailed);
}

// Our own failures carry the system's reason.
[[noreturn]] void Fail_Because(const char *path, const char *what, int error)
{
	std::printf("\n%s %s (%s), aborting program.", path, what, std::strerror(error));
	std::fflush(stdout);
	std::exit(kExitFailed);
}

[[noreturn]] void Fail_Write(const char *path, int error)
{
	Fail_Because(path, "cannot be written", error);
}

struct Source {
	const char *path;
	int fd;
	off_t size;
	struct stat st;
};

Output Open_Output_Or_Abort(const char *out_path, const Source &bgl, const Source &tmpl)
{
	Output_Node node;
	if (int err = Find_Output(out_path, node))
		Fail_Write(out_path, err);
	// Written over, the template would turn every later conversion into
	// one from an MDL.
	if (node.exists && Same_File(node.st, tmpl.st))
		Fail("\n%s is the template Data.dat, aborting program.", out_path);
	Output out;
	bool is_input = node.exists && Same_File(node.st, bgl.st);
	if (int err = Open_Output(node, is_input, out)) {
		Discard_Output(out);
		Fail_Write(out_path, err);
	}
	return out;
}

void Write_Mdl(const Source &bgl, const Source &tmpl, const char *out_path)
{
	Output out = Open_Output_Or_Abort(out_path, bgl, tmpl);
	Assembly_Result a = Assemble_Mdl(bgl.fd, bgl.size, tmpl.fd, tmpl.size, out.fd);
	if (a.result != Copy_Result::ok) {
		Discard_Output(out);
		if (a.result == Copy_Result::read_failed)
			Fail_Because(a.failed_fd == bgl.fd ? bgl.path : tmpl.path,
				     "cannot be read", a.error);
		Fail_Write(out_path, a.error);
	}
	if (int err = Finish_Output(out))
		Fail_Write(out_path, err);
}

Source Open_Source(const char *path)
{
	Source s{path, Open_Or_Abort(path), 0, {}};
	fstat(s.fd, &s.st);
	s.size = s.st.st_size;
	return s;
}

} // namespace

void Print_Usage()
{
	std::fputs("\nUse the following syntax:\n", stdout);
	std::fputs("Corvane Input.bgl Output.mdl\n\n", stdout);
	std::fputs("Corvane 1.0, a BGL to MDL converter by the Corvane team\n",
		   stdout);
}

int Open_Or_Abort(const char *path)
{
	// Not blocking, so that a FIFO given by mistake cannot hang the open.
	int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	struct stat st;
	// Only a regular file opens as a file where these names come from.
	if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
		Fail("\n%s not found, aborting program.", path);
	return fd;
}

int Run(int argc, char **argv)
{
	Set_Up_Signals();
	if (argc != 3) {
		Print_Usage();
		return kExitUsage;
	}
	const char *out_path = argv[2];

	Source bgl = Open_Source(argv[1]);
	Source tmpl = Open_Source(kTemplateName);

	// Shorter files would have the layout overwrite its own jump and
	// notice, or pad the head with filler bytes.
	if (bgl.size < kMinBglSize)
		Fail("\n%s is too short for a BGL file, aborting program.", bgl.path);
	if (tmpl.size < kHeadSize)
		Fail("\n%s is too short for an MDL template, aborting program.",
		     kTemplateName);

	Write_Mdl(bgl, tmpl, out_path);
	close(bgl.fd);
	close(tmpl.fd);
	return kExitOk;
}

} // namespace corvane
