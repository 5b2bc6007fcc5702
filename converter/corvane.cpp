#include "corvane.h"

#include "files.h"
#include "mdl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// A symbolic link at the output path is written through, as a plain
// rewrite of the file would; renaming over it would replace the link.
std::string Resolve_Output(const char *path)
{
	struct stat st;
	if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
		if (char *real = realpath(path, nullptr)) {
			std::string target(real);
			std::free(real);
			return target;
		}
	}
	return path;
}

// Once the rename is done the output is in place; syncing its folder only
// makes the new name survive a crash, so its failure changes nothing.
void Sync_Folder(const std::string &target)
{
	int fd = open(files::Folder_Of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd >= 0) {
		fsync(fd);
		close(fd);
	}
}

void Write_Mdl(const char *bgl_path, int bgl, off_t bgl_size, int tmpl,
	       off_t template_size, const char *out_path)
{
	std::string target = Resolve_Output(out_path);
	std::string temp_path;
	int out = files::Create_Beside(target, ".Corvane-", temp_path);
	if (out < 0)
		Fail("\n%s cannot be written, aborting program.", out_path);

	Assembly_Result a = Assemble_Mdl(bgl, bgl_size, tmpl, template_size, out);
	bool written = a.result == Copy_Result::ok && fsync(out) == 0;
	// A failed close is a failed write.
	written = close(out) == 0 && written;
	if (written && rename(temp_path.c_str(), target.c_str()) == 0) {
		Sync_Folder(target);
		return;
	}

	unlink(temp_path.c_str());
	if (a.result == Copy_Result::read_failed)
		Fail("\n%s cannot be read, aborting program.",
		     a.failed_fd == bgl ? bgl_path : kTemplateName);
	Fail("\n%s cannot be written, aborting program.", out_path);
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

off_t File_Length(int fd)
{
	struct stat st;
	if (fstat(fd, &st) != 0)
		return -1;
	return st.st_size;
}

int Run(int argc, char **argv)
{
	if (argc != 3) {
		Print_Usage();
		return kExitUsage;
	}
	const char *bgl_path = argv[1];
	const char *out_path = argv[2];

	int bgl = Open_Or_Abort(bgl_path);
	int tmpl = Open_Or_Abort(kTemplateName);
	off_t bgl_size = File_Length(bgl);
	off_t template_size = File_Length(tmpl);

	// Shorter files would have the layout overwrite its own jump and
	// notice, or pad the head with filler bytes.
	if (bgl_size < kMinBglSize)
		Fail("\n%s is too short for a BGL file, aborting program.", bgl_path);
	if (template_size < kHeadSize)
		Fail("\n%s is too short for an MDL template, aborting program.",
		     kTemplateName);

	Write_Mdl(bgl_path, bgl, bgl_size, tmpl, template_size, out_path);
	close(bgl);
	close(tmpl);
	return kExitOk;
}

} // namespace corvane
