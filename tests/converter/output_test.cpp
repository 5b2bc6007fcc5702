// What the converter does to whatever stands at its output path: special
// nodes, links, other users' files, unwritable files and folders, the
// template itself; and what a signal or a shrinking input leaves behind.
// Some rows run Corvane.exe under Wine, where Linux sees what a Windows
// program cannot: Unix links in the output's place, and the signals that
// end Wine's process.
#include "reference_model.h"
#include "scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using testing_support::Built_Path;
using testing_support::Bytes;
using testing_support::Finish_Program;
using testing_support::Random_Bytes;
using testing_support::Read_File;
using testing_support::Read_Text;
using testing_support::Run_Options;
using testing_support::Run_Program;
using testing_support::Run_Result;
using testing_support::Scratch_Folder;
using testing_support::Start_Program;
using testing_support::Started_Program;
using testing_support::Write_File;

namespace {

const std::string kNotice =
    "Skipped by a jump: the command code after this comes from a BGL. "
    "Converted by Corvane (c) 2026";
constexpr uid_t kNobody = 65534;
constexpr uid_t kOtherUser = 1234;
constexpr gid_t kOtherGroup = 5678;
const Bytes kEarlier = Random_Bytes(3000, 7);
// Longer than any MDL made here.
const Bytes kLongEarlier = Random_Bytes(200000, 11);

// Wine runs programs only in a prefix that their user owns: nobody's stands
// beside the build's own, made on nobody's first run and kept.
const std::string kNobodysWine = WINE_STATE "-nobody";

// Why Corvane.exe cannot be run as nobody here, or "".
std::string Why_Nobody_Cannot_Run_Wine()
{
	if (geteuid() != 0)
		return "only root can run a program as nobody";
	if (!fs::exists(WINDOWS_CORVANE_PATH))
		return "";
	std::error_code error;
	fs::create_directories(kNobodysWine, error);
	if (error || chown(kNobodysWine.c_str(), kNobody, kNobody) != 0)
		return "nobody cannot be given " + kNobodysWine + " for its Wine prefix: " +
		       (error ? error.message() : std::strerror(errno));
	Run_Options as_nobody;
	as_nobody.uid = as_nobody.gid = kNobody;
	Run_Result can = Run_Program("/usr/bin/test", {"-r", WINDOWS_CORVANE_PATH, "-a", "-x",
						       WINE_RUN_PATH}, as_nobody);
	if (can.status != 0)
		return "nobody cannot reach " WINDOWS_CORVANE_PATH " and " WINE_RUN_PATH
		       ": a folder on the way is closed to other users";
	return "";
}

void Check(int result, const char *what)
{
	if (result != 0)
		throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Nobody may not reach the build's folder where the clone is in a private
// one: it runs a copy of Corvane kept in a scratch folder of its own, which
// goes when the suite ends.
std::string Corvane_For_Nobody()
{
	static Scratch_Folder folder;
	static const std::string path = [] {
		fs::path copy = folder / "Corvane";
		fs::copy_file(Built_Path(CORVANE_PATH), copy);
		Check(chmod(folder.path().c_str(), 0755), "chmod");
		Check(chmod(copy.c_str(), 0755), "chmod");
		return copy.string();
	}();
	return path;
}

// Corvane, or Corvane.exe run by Wine in the Windows build's own prefix, or
// in nobody's as nobody.
Started_Program Start_Corvane(bool under_wine, const std::vector<std::string> &args,
			      const Run_Options &options)
{
	if (!under_wine)
		return Start_Program(options.uid == kNobody ? Corvane_For_Nobody() : CORVANE_PATH,
				     args, options);
	if (!fs::exists(WINDOWS_CORVANE_PATH)) {
		Started_Program missing;
		missing.failure = "no " WINDOWS_CORVANE_PATH ": make windows first";
		return missing;
	}
	std::vector<std::string> wine_args = {options.uid == kNobody ? kNobodysWine : WINE_STATE,
					      WINDOWS_CORVANE_PATH};
	wine_args.insert(wine_args.end(), args.begin(), args.end());
	return Start_Program(WINE_RUN_PATH, wine_args, options);
}

Run_Result Run_Corvane(bool under_wine, const std::vector<std::string> &args,
		       const Run_Options &options)
{
	Started_Program p = Start_Corvane(under_wine, args, options);
	return Finish_Program(p);
}

// Every path under the folder, links not followed, each with its kind.
std::vector<std::string> List_Tree(const fs::path &dir)
{
	std::vector<std::string> names;
	for (const auto &e : fs::recursive_directory_iterator(dir)) {
		struct stat st;
		lstat(e.path().c_str(), &st);
		names.push_back(e.path().lexically_relative(dir).string() + " " +
				std::to_string(st.st_mode & S_IFMT));
	}
	std::sort(names.begin(), names.end());
	return names;
}

void Place_Earlier(const fs::path &p, uid_t uid = 0, gid_t gid = 0, mode_t mode = 0644,
		   const Bytes &bytes = kEarlier)
{
	Write_File(p, bytes);
	Check(chown(p.c_str(), uid, gid), "chown");
	Check(chmod(p.c_str(), mode), "chmod");
}

// A folder of nobody's own, to write in as nobody.
void Make_Nobodys_Folder(const fs::path &p)
{
	fs::create_directory(p);
	Check(chown(p.c_str(), kNobody, kNobody), "chown");
}

// The folder's own /dev/null, so that nothing of the system is touched.
void Make_Null_Device(const fs::path &p)
{
	Check(mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)), "mknod");
}

// A link in the output's place: to an earlier output in real/, to a file
// real/ does not hold yet, to a folder that does not exist.
void Place_Link_To_Earlier(const fs::path &d)
{
	fs::create_directory(d / "real");
	Place_Earlier(d / "real" / "out.mdl");
	fs::create_symlink("real/out.mdl", d / "out.mdl");
}

void Place_Link_To_New(const fs::path &d)
{
	fs::create_directory(d / "real");
	fs::create_symlink("real/new.mdl", d / "out.mdl");
}

void Place_Link_To_Absent_Folder(const fs::path &d)
{
	fs::create_symlink("absent/new.mdl", d / "out.mdl");
}

// An input that nobody may write, in a folder that nobody may not.
void Give_Input_To_Nobody(const fs::path &d)
{
	Check(chown((d / "in.bgl").c_str(), kNobody, kNobody), "chown");
}

void Make_Socket(const fs::path &p)
{
	int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	struct sockaddr_un addr {};
	addr.sun_family = AF_UNIX;
	std::strncpy(addr.sun_path, p.c_str(), sizeof addr.sun_path - 1);
	Check(bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr), "bind");
	close(fd);
}

// Which temporary file the converter can make.
enum class Temporary {
	unnamed,
	named_without_proc,    // no /proc to give an unnamed one a name through
	named_without_unnamed, // a file system that has no unnamed files
};

void Ask_For(Temporary temporary, Run_Options &options)
{
	options.without_proc = temporary == Temporary::named_without_proc;
	options.without_unnamed_files = temporary == Temporary::named_without_unnamed;
}

// A scratch folder holding the template and an input, as the working folder
// of a conversion.
struct Conversion_Folder {
	Scratch_Folder dir;
	Bytes tmpl = Read_File(Built_Path(TEMPLATE_PATH));
	Bytes bgl = Random_Bytes(1000, 3);

	Conversion_Folder()
	{
		Write_File(dir / "Data.dat", tmpl);
		Write_File(dir / "in.bgl", bgl);
	}
	Bytes Mdl() const { return reference::Assemble(bgl, tmpl, kNotice); }
};

enum class Bytes_After { none, mdl, earlier, input, template_bytes };
enum class Inode_After { any, kept, replaced };
enum class Fifo_Reader { none, reads_all, leaves };

struct Owner {
	uid_t uid = uid_t(-1); // -1: not checked
	gid_t gid = 0;
	mode_t mode = 0;
};

struct Output_Case {
	const char *name;
	void (*place)(const fs::path &dir);
	const char *output;
	bool as_nobody;
	int status;
	const char *message;
	mode_t kind;            // of the node at the output path afterwards
	Bytes_After bytes;      // read through the output path afterwards
	Inode_After inode;      // of the node the path leads to
	const char *creates;    // a path the run adds to the folder
	Owner owner;            // of the node the path leads to
	Fifo_Reader reader;
	bool in_other_group; // runs with kOtherGroup as a supplementary group
	Temporary temporary;
	mode_t umask = 022;
	bool under_wine = false; // Corvane.exe, which sees a Unix link as its target
};

std::ostream &operator<<(std::ostream &os, const Output_Case &c) { return os << c.name; }

class Output_Kind : public ::testing::TestWithParam<Output_Case> {};

// The other end of a FIFO output. Opened before the converter starts, so
// that a converter that never opens the FIFO cannot leave the reader, and
// the test, waiting for ever: the reader stops when told.
class Fifo_End {
public:
	Fifo_End(const fs::path &p, bool leave_at_once) : leave_(leave_at_once)
	{
		fd_ = open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
		Check(fd_ < 0 || pipe2(stop_, O_CLOEXEC), "open or pipe");
		thread_ = std::thread([this] { Read(); });
	}
	~Fifo_End() { Stop(); }
	// Everything it got, once the converter has ended.
	const Bytes &Stop()
	{
		if (thread_.joinable()) {
			Check(write(stop_[1], "", 1) == 1 ? 0 : -1, "write");
			thread_.join();
			close(stop_[0]);
			close(stop_[1]);
			if (fd_ >= 0)
				close(fd_);
			fd_ = -1;
		}
		return got_;
	}

private:
	void Read()
	{
		// Until a writer has come, poll waits; once it is gone, the
		// FIFO reports its end.
		struct pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
		char buf[65536];
		while (poll(fds, 2, -1) >= 0 || errno == EINTR) {
			if (fds[0].revents == 0) {
				if (fds[1].revents != 0)
					return;
				continue;
			}
			if (leave_) {
				close(fd_);
				fd_ = -1;
				return;
			}
			ssize_t n = read(fd_, buf, sizeof buf);
			if (n > 0)
				got_.insert(got_.end(), buf, buf + n);
			else if (n == 0 || errno != EAGAIN)
				return;
		}
	}

	bool leave_;
	int fd_ = -1;
	int stop_[2] = {-1, -1};
	Bytes got_;
	std::thread thread_;
};

ino_t Inode_Of(const fs::path &p)
{
	struct stat st;
	return stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_P(Output_Kind, IsWrittenOrRefusedAsAPlainWriteWouldBe)
{
	const Output_Case &c = GetParam();
	if (c.under_wine && *WINE_SKIP_REASON)
		GTEST_SKIP() << WINE_SKIP_REASON;
	if (c.under_wine && c.as_nobody)
		if (std::string why = Why_Nobody_Cannot_Run_Wine(); !why.empty())
			GTEST_SKIP() << why;
	Scratch_Folder dir;
	// Nobody may read and search the folder, but not write to it.
	Check(chmod(dir.path().c_str(), 0755), "chmod");
	Bytes tmpl = Read_File(Built_Path(TEMPLATE_PATH));
	Bytes bgl = Random_Bytes(1000, 3);
	Write_File(dir / "Data.dat", tmpl);
	Write_File(dir / "in.bgl", bgl);
	Check(chmod((dir / "Data.dat").c_str(), 0644), "chmod");
	Check(chmod((dir / "in.bgl").c_str(), 0644), "chmod");
	c.place(dir.path());
	fs::path out = dir / c.output;
	auto before = List_Tree(dir.path());
	ino_t inode_before = Inode_Of(out);

	std::optional<Fifo_End> fifo;
	if (c.reader != Fifo_Reader::none)
		fifo.emplace(out, c.reader == Fifo_Reader::leaves);
	Run_Options options{dir.path()};
	if (c.as_nobody)
		options.uid = options.gid = kNobody;
	if (c.in_other_group)
		options.groups = {kOtherGroup};
	Ask_For(c.temporary, options);
	options.umask = c.umask;
	Run_Result r = Run_Corvane(c.under_wine, {"in.bgl", c.output}, options);
	Bytes from_fifo = fifo ? fifo->Stop() : Bytes{};

	ASSERT_EQ(r.failure, "");
	EXPECT_EQ(r.output, c.message);
	EXPECT_EQ(r.status, c.status);
	struct stat st;
	ASSERT_EQ(lstat(out.c_str(), &st), 0) << "the output's node is gone";
	EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << "the output's node changed kind";
	if (S_ISCHR(c.kind)) {
		EXPECT_EQ(st.st_rdev, makedev(1, 3));
	}

	Bytes mdl = reference::Assemble(bgl, tmpl, kNotice);
	if (c.reader == Fifo_Reader::reads_all) {
		EXPECT_TRUE(from_fifo == mdl) << "the FIFO's reader got other bytes";
	} else if (c.bytes != Bytes_After::none) {
		const Bytes &want = c.bytes == Bytes_After::mdl	    ? mdl
				    : c.bytes == Bytes_After::earlier ? kEarlier
				    : c.bytes == Bytes_After::input   ? bgl
								      : tmpl;
		EXPECT_TRUE(Read_File(out) == want) << "other bytes at the output path";
	}
	if (c.inode == Inode_After::kept) {
		EXPECT_EQ(Inode_Of(out), inode_before) << "replaced, not written in place";
	} else if (c.inode == Inode_After::replaced) {
		EXPECT_NE(Inode_Of(out), inode_before) << "written in place, not replaced";
	}
	if (c.owner.uid != uid_t(-1)) {
		ASSERT_EQ(stat(out.c_str(), &st), 0);
		EXPECT_EQ(st.st_uid, c.owner.uid);
		EXPECT_EQ(st.st_gid, c.owner.gid);
		EXPECT_EQ(st.st_mode & 07777, c.owner.mode);
	}
	if (c.creates) {
		struct stat made;
		ASSERT_EQ(lstat((dir / c.creates).c_str(), &made), 0) << c.creates << " not made";
		before.push_back(std::string(c.creates) + " " + std::to_string(made.st_mode & S_IFMT));
		std::sort(before.begin(), before.end());
	}
	EXPECT_EQ(List_Tree(dir.path()), before) << "a file was left, added or removed";
}

constexpr mode_t kFile = S_IFREG, kFifo = S_IFIFO, kDevice = S_IFCHR, kLink = S_IFLNK,
		 kSocket = S_IFSOCK;
constexpr bool kRoot = false, kAsNobody = true;
using enum Bytes_After;
using enum Inode_After;
using enum Temporary;

INSTANTIATE_TEST_SUITE_P(
    Outputs, Output_Kind,
    ::testing::Values(
	Output_Case{"RegularFile", [](const fs::path &d) { Place_Earlier(d / "out.mdl"); },
		    "out.mdl", kRoot, 0, "", kFile, mdl, replaced},
	Output_Case{"RegularFileThroughNamedTemporary",
		    [](const fs::path &d) { Place_Earlier(d / "out.mdl", kOtherUser, kOtherGroup, 0640); },
		    "out.mdl", kRoot, 0, "", kFile, mdl, replaced, nullptr,
		    {kOtherUser, kOtherGroup, 0640}, Fifo_Reader::none, false, named_without_proc},
	Output_Case{"RegularFileWithoutUnnamedFiles",
		    [](const fs::path &d) { Place_Earlier(d / "out.mdl", kOtherUser, kOtherGroup, 0640); },
		    "out.mdl", kRoot, 0, "", kFile, mdl, replaced, nullptr,
		    {kOtherUser, kOtherGroup, 0640}, Fifo_Reader::none, false, named_without_unnamed},
	// As any file a program writes, not as the temporary file was made.
	Output_Case{"NewFile", [](const fs::path &) {}, "new.mdl", kRoot, 0, "", kFile, mdl, any,
		    "new.mdl", {0, 0, 0644}},
	Output_Case{"NewFileUnderUmask077", [](const fs::path &) {}, "new.mdl", kRoot, 0, "", kFile,
		    mdl, any, "new.mdl", {0, 0, 0600}, Fifo_Reader::none, false, unnamed, 077},
	Output_Case{"NewFileThroughNamedTemporary", [](const fs::path &) {}, "new.mdl", kRoot, 0, "",
		    kFile, mdl, any, "new.mdl", {0, 0, 0644}, Fifo_Reader::none, false,
		    named_without_proc},
	Output_Case{"NewFileWithoutUnnamedFiles", [](const fs::path &) {}, "new.mdl", kRoot, 0, "",
		    kFile, mdl, any, "new.mdl", {0, 0, 0644}, Fifo_Reader::none, false,
		    named_without_unnamed},
	Output_Case{"OwnSetIdStickyFile",
		    [](const fs::path &d) { Place_Earlier(d / "out.mdl", 0, 0, 07755); },
		    "out.mdl", kRoot, 0, "", kFile, mdl, replaced, nullptr, {0, 0, 07755}},
	Output_Case{"Fifo", [](const fs::path &d) { Check(mkfifo((d / "out.mdl").c_str(), 0644), "mkfifo"); },
		    "out.mdl", kRoot, 0, "", kFifo, none, any, nullptr, {}, Fifo_Reader::reads_all},
	Output_Case{"FifoWhoseReaderLeaves",
		    [](const fs::path &d) { Check(mkfifo((d / "out.mdl").c_str(), 0644), "mkfifo"); },
		    "out.mdl", kRoot, 1,
		    "\nout.mdl cannot be written (Broken pipe), aborting program.", kFifo, none,
		    any, nullptr, {}, Fifo_Reader::leaves},
	Output_Case{"CharacterDevice", [](const fs::path &d) { Make_Null_Device(d / "null"); },
		    "null", kRoot, 0, "", kDevice, none, kept},
	Output_Case{"LinkToCharacterDevice",
		    [](const fs::path &d) {
			    Make_Null_Device(d / "null");
			    fs::create_symlink("null", d / "out.mdl");
		    },
		    "out.mdl", kRoot, 0, "", kLink, none, kept},
	Output_Case{"Socket", [](const fs::path &d) { Make_Socket(d / "out.mdl"); }, "out.mdl",
		    kRoot, 1, "\nout.mdl cannot be written (No such device or address), aborting program.",
		    kSocket, none, kept},
	Output_Case{"LinkToRegularFile",
		    [](const fs::path &d) {
			    fs::create_directory(d / "real");
			    Place_Earlier(d / "real" / "out.mdl");
			    fs::create_symlink("real/out.mdl", d / "out.mdl");
		    },
		    "out.mdl", kRoot, 0, "", kLink, mdl, replaced},
	Output_Case{"ChainOfTwoLinks",
		    [](const fs::path &d) {
			    fs::create_directory(d / "real");
			    Place_Earlier(d / "real" / "out.mdl");
			    fs::create_symlink("real/out.mdl", d / "next.mdl");
			    fs::create_symlink("next.mdl", d / "out.mdl");
		    },
		    "out.mdl", kRoot, 0, "", kLink, mdl, replaced},
	// Each link's target is relative to the folder the link is in.
	Output_Case{"ChainOfThreeLinksAcrossFolders",
		    [](const fs::path &d) {
			    for (const char *folder : {"a", "b", "real"})
				    fs::create_directory(d / folder);
			    Place_Earlier(d / "real" / "out.mdl");
			    fs::create_symlink("../real/out.mdl", d / "b" / "last.mdl");
			    fs::create_symlink("../b/last.mdl", d / "a" / "next.mdl");
			    fs::create_symlink("a/next.mdl", d / "out.mdl");
		    },
		    "out.mdl", kRoot, 0, "", kLink, mdl, replaced},
	Output_Case{"DanglingChainOfLinks",
		    [](const fs::path &d) {
			    fs::create_directory(d / "real");
			    fs::create_symlink("real/new.mdl", d / "next.mdl");
			    fs::create_symlink("next.mdl", d / "out.mdl");
		    },
		    "out.mdl", kRoot, 0, "", kLink, mdl, any, "real/new.mdl"},
	Output_Case{"DanglingLink",
		    [](const fs::path &d) {
			    fs::create_directory(d / "real");
			    fs::create_symlink("real/new.mdl", d / "out.mdl");
		    },
		    "out.mdl", kRoot, 0, "", kLink, mdl, any, "real/new.mdl"},
	Output_Case{"DanglingLinkToAbsentFolder",
		    [](const fs::path &d) { fs::create_symlink("absent/new.mdl", d / "out.mdl"); },
		    "out.mdl", kRoot, 1,
		    "\nout.mdl cannot be written (No such file or directory), aborting program.",
		    kLink, none},
	Output_Case{"LinkLoop",
		    [](const fs::path &d) {
			    fs::create_symlink("loop.mdl", d / "out.mdl");
			    fs::create_symlink("out.mdl", d / "loop.mdl");
		    },
		    "out.mdl", kRoot, 1,
		    "\nout.mdl cannot be written (Too many levels of symbolic links), aborting program.",
		    kLink, none},
	Output_Case{"OtherUsersFile",
		    [](const fs::path &d) { Place_Earlier(d / "out.mdl", kOtherUser, kOtherGroup, 0600); },
		    "out.mdl", kRoot, 0, "", kFile, mdl, replaced, nullptr,
		    {kOtherUser, kOtherGroup, 0600}},
	Output_Case{"OtherUsersSetuidFileAsNobody",
		    [](const fs::path &d) {
			    Make_Nobodys_Folder(d / "w");
			    Place_Earlier(d / "w" / "out.mdl", kOtherUser, kOtherGroup, 06666);
		    },
		    "w/out.mdl", kAsNobody, 0, "", kFile, mdl, replaced, nullptr,
		    {kNobody, kNobody, 0666}},
	// Other members of the group keep their access to the file.
	Output_Case{"GroupSharedFileAsNobody",
		    [](const fs::path &d) {
			    Make_Nobodys_Folder(d / "w");
			    Place_Earlier(d / "w" / "out.mdl", kOtherUser, kOtherGroup, 02664);
		    },
		    "w/out.mdl", kAsNobody, 0, "", kFile, mdl, replaced, nullptr,
		    {kNobody, kOtherGroup, 0664}, Fifo_Reader::none, true},
	// Not only root: a write clears the set-ID bits of a file its owner
	// writes, which the replacement gets back once it is written.
	Output_Case{"OwnSetIdStickyFileAsNobody",
		    [](const fs::path &d) {
			    Make_Nobodys_Folder(d / "w");
			    Place_Earlier(d / "w" / "out.mdl", kNobody, kNobody, 07750);
		    },
		    "w/out.mdl", kAsNobody, 0, "", kFile, mdl, replaced, nullptr,
		    {kNobody, kNobody, 07750}},
	Output_Case{"ReadOnlyOwnFileAsNobody",
		    [](const fs::path &d) {
			    Make_Nobodys_Folder(d / "w");
			    Place_Earlier(d / "w" / "out.mdl", kNobody, kNobody, 0444);
		    },
		    "w/out.mdl", kAsNobody, 1,
		    "\nw/out.mdl cannot be written (Permission denied), aborting program.", kFile,
		    earlier, kept},
	Output_Case{"WritableFileInUnwritableFolderAsNobody",
		    [](const fs::path &d) {
			    fs::create_directory(d / "ro");
			    Place_Earlier(d / "ro" / "out.mdl", kNobody, kNobody, 0640);
		    },
		    "ro/out.mdl", kAsNobody, 0, "", kFile, mdl, kept, nullptr,
		    {kNobody, kNobody, 0640}},
	// Nothing of the earlier file may outlast the new one's end.
	Output_Case{"LongerFileInUnwritableFolderAsNobody",
		    [](const fs::path &d) {
			    fs::create_directory(d / "ro");
			    Place_Earlier(d / "ro" / "out.mdl", kNobody, kNobody, 0640, kLongEarlier);
		    },
		    "ro/out.mdl", kAsNobody, 0, "", kFile, mdl, kept, nullptr,
		    {kNobody, kNobody, 0640}},
	// The temporary file belongs beside the output, not in the working
	// folder, which nobody may not write here.
	Output_Case{"WritableFolderBelowUnwritableWorkingFolderAsNobody",
		    [](const fs::path &d) {
			    Make_Nobodys_Folder(d / "w");
			    Place_Earlier(d / "w" / "out.mdl", kNobody, kNobody, 0640);
		    },
		    "w/out.mdl", kAsNobody, 0, "", kFile, mdl, replaced, nullptr,
		    {kNobody, kNobody, 0640}},
	Output_Case{"WritableFolderBelowUnwritableWorkingFolderNamedTemporary",
		    [](const fs::path &d) {
			    Make_Nobodys_Folder(d / "w");
			    Place_Earlier(d / "w" / "out.mdl", kNobody, kNobody, 0640);
		    },
		    "w/out.mdl", kAsNobody, 0, "", kFile, mdl, replaced, nullptr,
		    {kNobody, kNobody, 0640}, Fifo_Reader::none, false, named_without_proc},
	// A plain write needs no right to list the folder.
	Output_Case{"FolderItsUserMayNotListAsNobody",
		    [](const fs::path &d) {
			    Make_Nobodys_Folder(d / "w");
			    Place_Earlier(d / "w" / "out.mdl", kNobody, kNobody, 0640);
			    Check(chmod((d / "w").c_str(), 0300), "chmod");
		    },
		    "w/out.mdl", kAsNobody, 0, "", kFile, mdl, replaced, nullptr,
		    {kNobody, kNobody, 0640}},
	// Rewritten in place, the input would be cut before it is read.
	Output_Case{"InputInUnwritableFolderAsNobody", Give_Input_To_Nobody, "in.bgl", kAsNobody, 1,
		    "\nin.bgl cannot be written (Permission denied), aborting program.", kFile, input,
		    kept},
	Output_Case{"Template", [](const fs::path &) {}, "Data.dat", kRoot, 1,
		    "\nData.dat is the template Data.dat, aborting program.", kFile, template_bytes,
		    kept},
	Output_Case{"TemplateThroughLink",
		    [](const fs::path &d) { fs::create_symlink("Data.dat", d / "out.mdl"); },
		    "out.mdl", kRoot, 1, "\nout.mdl is the template Data.dat, aborting program.",
		    kLink, template_bytes, kept},
	Output_Case{"TemplateUnderAnotherName",
		    [](const fs::path &d) { fs::create_hard_link(d / "Data.dat", d / "out.mdl"); },
		    "out.mdl", kRoot, 1, "\nout.mdl is the template Data.dat, aborting program.",
		    kFile, template_bytes, kept},
	// Wine's ReplaceFileW renamed the target away and removed it, and
	// a rename over the link would replace it.
	Output_Case{"LinkToRegularFileUnderWine", Place_Link_To_Earlier, "out.mdl", kRoot, 0, "",
		    kLink, mdl, replaced, nullptr, {}, Fifo_Reader::none, false, Temporary::unnamed, 022, true},
	Output_Case{"LinkToLinkUnderWine",
		    [](const fs::path &d) {
			    Place_Link_To_Earlier(d);
			    fs::rename(d / "out.mdl", d / "next.mdl");
			    fs::create_symlink("next.mdl", d / "out.mdl");
		    },
		    "out.mdl", kRoot, 0, "", kLink, mdl, replaced, nullptr, {}, Fifo_Reader::none,
		    false, Temporary::unnamed, 022, true},
	// Wine shows such a link to nothing but a create.
	Output_Case{"DanglingLinkUnderWine", Place_Link_To_New, "out.mdl", kRoot, 0, "", kLink, mdl,
		    any, "real/new.mdl", {}, Fifo_Reader::none, false, Temporary::unnamed, 022, true},
	// Wine's words for what Linux calls ENOENT, on a text stream.
	Output_Case{"DanglingLinkToAbsentFolderUnderWine", Place_Link_To_Absent_Folder, "out.mdl",
		    kRoot, 1, "\r\nout.mdl cannot be written (File not found), aborting program.",
		    kLink, none, any, nullptr, {}, Fifo_Reader::none, false, Temporary::unnamed, 022, true},
	// On Windows too, in a folder that takes no new file: run by root,
	// Wine makes files in any folder, so this row runs as nobody.
	Output_Case{"InputInUnwritableFolderAsNobodyUnderWine", Give_Input_To_Nobody, "in.bgl",
		    kAsNobody, 1, "\r\nin.bgl cannot be written (Access denied), aborting program.",
		    kFile, input, kept, nullptr, {}, Fifo_Reader::none, false, Temporary::unnamed, 022,
		    true}),
    [](const auto &info) { return std::string(info.param.name); });

// The position of the converter's output descriptor, or -1: the one open
// for writing onto a file in the folder (Wine opens its files for reading
// and writing too). Descriptors that the test's own parent handed down are
// not it.
off_t Output_Position(pid_t pid, const fs::path &folder)
{
	std::string proc = "/proc/" + std::to_string(pid);
	std::string prefix = folder.string() + "/";
	DIR *d = opendir((proc + "/fdinfo").c_str());
	if (!d)
		return -1;
	off_t found = -1;
	while (struct dirent *e = readdir(d)) {
		std::error_code ec;
		fs::path target = fs::read_symlink(proc + "/fd/" + e->d_name, ec);
		if (ec || !target.string().starts_with(prefix))
			continue;
		std::ifstream info(proc + "/fdinfo/" + e->d_name);
		long long pos = -1;
		unsigned flags = 0;
		std::string line;
		while (std::getline(info, line)) {
			std::sscanf(line.c_str(), "pos: %lld", &pos);
			std::sscanf(line.c_str(), "flags: %o", &flags);
		}
		if ((flags & O_ACCMODE) != O_RDONLY) {
			found = off_t(pos);
			break;
		}
	}
	closedir(d);
	return found;
}

bool Has_Ended(pid_t pid)
{
	siginfo_t info{};
	return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
	       info.si_pid != 0;
}

// Waits until the program stops or ends: true if it stopped. It stays
// stopped, and is waited for as ever once it ends.
bool Wait_Until_Stopped(pid_t pid)
{
	siginfo_t info{};
	return waitid(P_PID, id_t(pid), &info, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
	       info.si_code == CLD_STOPPED;
}

// Stops the converter once it is copying into its output, short of
// position `before`, with the earlier output still in place: a moment the
// test then owns. False when the converter got past it first.
bool Stop_Mid_Copy(pid_t pid, const fs::path &out, ino_t earlier, off_t before)
{
	while (Output_Position(pid, out.parent_path()) <= 0)
		if (Has_Ended(pid))
			return false;
	kill(pid, SIGSTOP);
	if (!Wait_Until_Stopped(pid))
		return false;
	off_t pos = Output_Position(pid, out.parent_path());
	if (pos > 0 && pos < before && Inode_Of(out) == earlier)
		return true;
	kill(pid, SIGCONT);
	return false;
}

void Make_Sparse(const fs::path &p, off_t size)
{
	Write_File(p, Bytes{});
	Check(truncate(p.c_str(), size), "truncate");
}

constexpr int kAttempts = 5;

const char *Suffix_Of(Temporary temporary)
{
	return temporary == Temporary::named_without_proc      ? "NamedTemporary"
	       : temporary == Temporary::named_without_unnamed ? "WithoutUnnamedFiles"
							       : "";
}

struct Signal_Case {
	int sig;
	Temporary temporary;
	bool under_wine = false; // Corvane.exe, whose temporary file Wine's server
				 // removes as the process goes
};

std::ostream &operator<<(std::ostream &os, const Signal_Case &c)
{
	os << sigabbrev_np(c.sig);
	if (c.temporary != Temporary::unnamed)
		os << "_" << Suffix_Of(c.temporary);
	if (c.under_wine)
		os << "_UnderWine";
	return os;
}

// Wine takes a SIGINT for a Ctrl+C, and hands Linux the low byte of the
// Windows status: STATUS_CONTROL_C_EXIT's (0xC000013A), never 0. Other
// signals end Wine's process themselves.
int Status_After(const Signal_Case &c)
{
	return c.under_wine && c.sig == SIGINT ? 0x3A : 128 + c.sig;
}

// The folder's entries once a moment has passed for Wine's server to
// remove a temporary file of a process gone.
std::vector<std::string> List_Tree_Once_Settled(const fs::path &dir,
						const std::vector<std::string> &want)
{
	for (int waited = 0; waited < 100 && List_Tree(dir) != want; waited++)
		usleep(50000);
	return List_Tree(dir);
}

class Signal_Mid_Copy : public ::testing::TestWithParam<Signal_Case> {};

TEST_P(Signal_Mid_Copy, EndsWithTheSignalLeavingTheEarlierOutputAndNoTemporary)
{
	const Signal_Case &c = GetParam();
	if (c.under_wine && *WINE_SKIP_REASON)
		GTEST_SKIP() << WINE_SKIP_REASON;
	Scratch_Folder dir;
	const off_t size = 64 << 20;
	Make_Sparse(dir / "Data.dat", size);
	Write_File(dir / "in.bgl", Random_Bytes(1000, 3));
	Run_Options options{dir.path()};
	Ask_For(c.temporary, options);
	for (int attempt = 0; attempt < kAttempts; attempt++) {
		Write_File(dir / "out.mdl", kEarlier);
		auto before = List_Tree(dir.path());
		Started_Program p = Start_Corvane(c.under_wine, {"in.bgl", "out.mdl"}, options);
		ASSERT_EQ(p.failure, "");
		bool stopped = Stop_Mid_Copy(p.pid, dir / "out.mdl", Inode_Of(dir / "out.mdl"), size);
		if (stopped && c.temporary != Temporary::unnamed) {
			EXPECT_EQ(List_Tree(dir.path()).size(), before.size() + 1)
			    << "no named temporary to remove";
		}
		if (stopped) {
			kill(p.pid, c.sig);
			kill(p.pid, SIGCONT);
		}
		Run_Result r = Finish_Program(p);
		ASSERT_EQ(r.failure, "");
		if (!stopped)
			continue;
		EXPECT_EQ(r.status, Status_After(c));
		EXPECT_EQ(r.output, "");
		EXPECT_TRUE(Read_File(dir / "out.mdl") == kEarlier) << "earlier output changed";
		EXPECT_EQ(List_Tree_Once_Settled(dir.path(), before), before)
		    << "a file was left, added or removed";
		return;
	}
	FAIL() << "the converter got past its copy " << kAttempts << " times before it was stopped";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Signal_Mid_Copy,
    ::testing::Values(Signal_Case{SIGTERM, unnamed}, Signal_Case{SIGINT, unnamed},
		      Signal_Case{SIGHUP, unnamed}, Signal_Case{SIGTERM, named_without_proc},
		      Signal_Case{SIGINT, named_without_proc}, Signal_Case{SIGHUP, named_without_proc},
		      Signal_Case{SIGTERM, named_without_unnamed},
		      // Whatever ends it, the system removes the temporary file.
		      Signal_Case{SIGINT, unnamed, true}, Signal_Case{SIGTERM, unnamed, true},
		      Signal_Case{SIGHUP, unnamed, true}, Signal_Case{SIGKILL, unnamed, true}),
    [](const auto &info) {
	    std::ostringstream name;
	    name << info.param;
	    return name.str();
    });

class Signal_After_Rename : public ::testing::TestWithParam<Temporary> {};

// Once the temporary file has the output's name, it is the output: a
// signal then ends the converter and leaves it whole.
TEST_P(Signal_After_Rename, LeavesTheNewOutputInPlace)
{
	Conversion_Folder conversion;
	const Scratch_Folder &dir = conversion.dir;
	Write_File(dir / "out.mdl", kEarlier);
	auto before = List_Tree(dir.path());
	Run_Options options{dir.path()};
	Ask_For(GetParam(), options);
	options.stop_after_rename = true;
	Started_Program p = Start_Program(CORVANE_PATH, {"in.bgl", "out.mdl"}, options);
	ASSERT_EQ(p.failure, "");
	bool stopped = Wait_Until_Stopped(p.pid);
	if (stopped) {
		kill(p.pid, SIGTERM);
		kill(p.pid, SIGCONT);
	}
	Run_Result r = Finish_Program(p);
	ASSERT_EQ(r.failure, "");
	ASSERT_TRUE(stopped) << "ended before any rename: " << r.output;
	EXPECT_EQ(r.status, 128 + SIGTERM);
	EXPECT_EQ(r.output, "");
	Bytes mdl = conversion.Mdl();
	std::optional<std::string> got = Read_Text(dir / "out.mdl");
	ASSERT_TRUE(got) << "the new output was removed";
	EXPECT_TRUE(*got == std::string(mdl.begin(), mdl.end())) << "not the MDL";
	EXPECT_EQ(List_Tree(dir.path()), before) << "a file was left, added or removed";
}

INSTANTIATE_TEST_SUITE_P(AfterRename, Signal_After_Rename,
			 ::testing::Values(unnamed, named_without_proc, named_without_unnamed),
			 [](const auto &info) {
				 const char *suffix = Suffix_Of(info.param);
				 return std::string(*suffix ? suffix : "UnnamedTemporary");
			 });

// A file that shrinks after its size was measured: the message names the
// file that shrank.
struct Shrink_Case {
	const char *name;
	const char *shrinks;
	off_t to;
	const char *message;
};

std::ostream &operator<<(std::ostream &os, const Shrink_Case &c) { return os << c.name; }

class Shrink_Mid_Copy : public ::testing::TestWithParam<Shrink_Case> {};

TEST_P(Shrink_Mid_Copy, NamesTheFileThatShrank)
{
	const Shrink_Case &c = GetParam();
	Scratch_Folder dir;
	const off_t bgl_size = 32 << 20;
	const off_t body_end = 4884 + bgl_size - 274;
	for (int attempt = 0; attempt < kAttempts; attempt++) {
		Make_Sparse(dir / "in.bgl", bgl_size);
		Make_Sparse(dir / "Data.dat", body_end + (16 << 20));
		Write_File(dir / "out.mdl", kEarlier);
		auto before = List_Tree(dir.path());
		Started_Program p = Start_Program(CORVANE_PATH, {"in.bgl", "out.mdl"}, {dir.path()});
		ASSERT_EQ(p.failure, "");
		// Halfway through the body at the latest: both files have reads
		// still to come.
		bool stopped = Stop_Mid_Copy(p.pid, dir / "out.mdl", Inode_Of(dir / "out.mdl"),
					     body_end / 2);
		if (stopped) {
			Check(truncate((dir / c.shrinks).c_str(), c.to), "truncate");
			kill(p.pid, SIGCONT);
		}
		Run_Result r = Finish_Program(p);
		if (!stopped)
			continue;
		EXPECT_EQ(r.output, c.message);
		EXPECT_EQ(r.status, 1);
		EXPECT_TRUE(Read_File(dir / "out.mdl") == kEarlier) << "earlier output changed";
		EXPECT_EQ(List_Tree(dir.path()), before) << "a file was left, added or removed";
		return;
	}
	FAIL() << "the converter got past its copy " << kAttempts << " times before it was stopped";
}

INSTANTIATE_TEST_SUITE_P(
    Files, Shrink_Mid_Copy,
    ::testing::Values(
	Shrink_Case{"Template", "Data.dat", 4785,
		    "\nData.dat cannot be read (No data available), aborting program."},
	Shrink_Case{"Input", "in.bgl", 1000,
		    "\nin.bgl cannot be read (No data available), aborting program."}),
    [](const auto &info) { return std::string(info.param.name); });

// Another program may take the temporary's name between the converter's
// pick and its create: it tries fresh names, a hundred in all, and leaves
// the other's files as they are. Where the file system has unnamed files,
// no name is ever picked.
struct Taken_Names_Case {
	const char *name;
	int taken;
	int status;
	const char *message;
};

std::ostream &operator<<(std::ostream &os, const Taken_Names_Case &c) { return os << c.name; }

class Taken_Names : public ::testing::TestWithParam<Taken_Names_Case> {};

TEST_P(Taken_Names, AreLeftAloneWhileAnotherIsTried)
{
	const Taken_Names_Case &c = GetParam();
	Conversion_Folder f;
	Place_Earlier(f.dir / "out.mdl");
	Run_Options options{f.dir.path()};
	options.without_unnamed_files = true;
	options.names_taken = c.taken;
	Run_Result r = Run_Program(CORVANE_PATH, {"in.bgl", "out.mdl"}, options);
	ASSERT_EQ(r.failure, "");
	EXPECT_EQ(r.status, c.status);
	EXPECT_EQ(r.output, c.message);
	EXPECT_TRUE(Read_File(f.dir / "out.mdl") == (c.status == 0 ? f.Mdl() : kEarlier));
	int others = 0;
	for (const std::string &entry : f.dir.entries()) {
		if (!entry.starts_with(".Corvane-"))
			continue;
		++others;
		EXPECT_EQ(fs::file_size(f.dir / entry), 0u) << entry << " was written";
	}
	EXPECT_EQ(others, c.taken);
}

INSTANTIATE_TEST_SUITE_P(
    Races, Taken_Names,
    ::testing::Values(Taken_Names_Case{"one", 1, 0, ""},
		      Taken_Names_Case{"all_but_the_last_try", 99, 0, ""},
		      Taken_Names_Case{"every_try", 100, 1,
				       "\nout.mdl cannot be written (File exists), aborting program."}),
    [](const auto &info) { return std::string(info.param.name); });

// A link that leads through /proc to a pipe that no path names, as
// /dev/stdout does. The link is the test's own, in its scratch folder: a
// converter that replaced a link instead of writing through it must not
// replace the machine's /dev/stdout.
TEST(Output, MayBeStandardOutputThroughItsLink)
{
	Conversion_Folder conversion;
	const Scratch_Folder &dir = conversion.dir;
	fs::create_symlink("/proc/self/fd/1", dir / "stdout");
	auto before = List_Tree(dir.path());

	Run_Result r = Run_Program(CORVANE_PATH, {"in.bgl", "stdout"}, {dir.path()});
	ASSERT_EQ(r.failure, "");
	EXPECT_EQ(r.status, 0);
	Bytes mdl = conversion.Mdl();
	EXPECT_TRUE(r.output == std::string(mdl.begin(), mdl.end())) << "not the MDL";
	EXPECT_EQ(List_Tree(dir.path()), before);
}

Bytes Read_All(int fd)
{
	Bytes got;
	char buf[65536];
	ssize_t n;
	while ((n = read(fd, buf, sizeof buf)) > 0)
		got.insert(got.end(), buf, buf + n);
	return got;
}

std::vector<std::string> Names_In(int folder)
{
	std::vector<std::string> names;
	DIR *d = fdopendir(dup(folder));
	while (struct dirent *e = d ? readdir(d) : nullptr)
		if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
			names.push_back(e->d_name);
	if (d)
		closedir(d);
	return names;
}

// Made and read relative to open folders: the whole path from the system's
// root is longer than the system takes.
TEST(Output, PathNearTheSystemLimitIsReplaced)
{
	Conversion_Folder conversion;
	const Scratch_Folder &dir = conversion.dir;
	std::vector<std::string> parts(16, std::string(250, 'd'));
	parts.push_back(std::string(68, 'e'));
	std::string path;
	int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	for (const auto &part : parts) {
		ASSERT_EQ(mkdirat(folder, part.c_str(), 0755), 0) << std::strerror(errno);
		int next = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		close(folder);
		ASSERT_GE(folder = next, 0) << std::strerror(errno);
		path += part + "/";
	}
	path += "o.mdl";
	ASSERT_EQ(path.size(), 4090u);
	int fd = openat(folder, "o.mdl", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
	ASSERT_EQ(write(fd, kEarlier.data(), kEarlier.size()), ssize_t(kEarlier.size()));
	close(fd);

	Run_Result r = Run_Program(CORVANE_PATH, {"in.bgl", path}, {dir.path()});
	ASSERT_EQ(r.failure, "");
	EXPECT_EQ(r.output, "");
	EXPECT_EQ(r.status, 0);
	fd = openat(folder, "o.mdl", O_RDONLY | O_CLOEXEC);
	EXPECT_TRUE(Read_All(fd) == conversion.Mdl()) << "not the MDL";
	close(fd);
	EXPECT_EQ(Names_In(folder), std::vector<std::string>{"o.mdl"});
	close(folder);
}

} // namespace
