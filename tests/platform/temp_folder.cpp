/*
 * Gives each test a new empty working folder and removes it afterwards, and offers helpers to fill
 * it. SetUp remembers the old working folder, makes a uniquely named one under the temporary root
 * and enters it; TearDown goes back before deleting. The helpers take names relative to that
 * folder and report failure by throwing with the text of errno.
 */
#include "temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace {

// Reads errno when called, so nothing that may change it can come between the failed call and this
// one.
[[noreturn]] void Fail(const std::string &what, const std::string &name)
{
	throw std::runtime_error(what + " " + name + ": " + std::strerror(errno));
}

std::string Current_Folder()
{
	char path[PATH_MAX];
	if (getcwd(path, sizeof path) == nullptr)
		Fail("cannot tell", "the working folder");
	return path;
}

// A TMPDIR that is set but empty counts as unset.
std::string Temporary_Root()
{
	const char *root = std::getenv("TMPDIR");
	return root != nullptr && root[0] != '\0' ? root : "/tmp";
}

} // namespace

void Temp_Folder::SetUp()
{
	previous = Current_Folder();
	std::string pattern = Temporary_Root() + "/platform_test.XXXXXX";
	// mkdtemp writes the chosen name over the X's in place, so from here on pattern holds the real
	// path.
	if (mkdtemp(pattern.data()) == nullptr)
		Fail("cannot make", pattern);
	if (chdir(pattern.c_str()) != 0)
		Fail("cannot enter", pattern);
	// Asked again rather than copied from pattern, which may be relative or run through a symbolic
	// link when TMPDIR does.
	folder = Current_Folder();
}

void Temp_Folder::TearDown()
{
	// If this fails, the assertion returns and the folder is not removed. Errors in the removal
	// itself do not fail the test.
	ASSERT_EQ(chdir(previous.c_str()), 0) << "cannot return to " << previous;
	std::error_code ignored;
	std::filesystem::remove_all(folder, ignored);
}

void Make_File(const std::string &name, const std::string &bytes, mode_t mode)
{
	int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	if (fd < 0)
		Fail("cannot create", name);
	bool written = write(fd, bytes.data(), bytes.size()) ==
		       static_cast<ssize_t>(bytes.size());
	// Later calls, close among them, may overwrite errno, so each step's value is kept and the
	// first failure is the one reported. The descriptor is closed on every path before anything is
	// thrown.
	int write_error = errno;
	// The umask must not decide which bits a test gets.
	bool moded = written && fchmod(fd, mode) == 0;
	int mode_error = errno;
	bool closed = close(fd) == 0;
	if (!written) {
		errno = write_error;
		Fail("short write to", name);
	}
	if (!moded) {
		errno = mode_error;
		Fail("cannot set the mode of", name);
	}
	if (!closed)
		Fail("cannot close", name);
}

void Make_Folder(const std::string &name)
{
	if (mkdir(name.c_str(), 0755) != 0)
		Fail("cannot make", name);
}

// Looks at the entry itself without following links, so a dangling link exists too.
bool Entry_Exists(const std::string &name)
{
	struct stat info;
	return lstat(name.c_str(), &info) == 0;
}
