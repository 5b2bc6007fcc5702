// Runs the built Corvane in a scratch folder and compares what it prints and
// writes byte for byte.
#include "reference_model.h"
#include "scratch.h"

#ifdef _WIN32
#include "files.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace fs = std::filesystem;
using testing_support::Built_Path;
using testing_support::Bytes;
using testing_support::Random_Bytes;
using testing_support::Read_File;
using testing_support::Run_Options;
using testing_support::Run_Program;
using testing_support::Run_Result;
using testing_support::Scratch_Folder;
using testing_support::Write_File;

namespace {

// Standard output is a text stream: on Windows each line ends in CR LF.
std::string Text(const std::string &lines)
{
#ifdef _WIN32
	std::string text;
	for (char c : lines) {
		if (c == '\n')
			text += '\r';
		text += c;
	}
	return text;
#else
	return lines;
#endif
}

const std::string kUsageLines =
    "\nUse the following syntax:\n"
    "Corvane Input.bgl Output.mdl\n\n"
    "Corvane 1.0, a BGL to MDL converter by the Corvane team\n";
const std::string kUsage = Text(kUsageLines);
const std::string kNotice =
    "Skipped by a jump: the command code after this comes from a BGL. "
    "Converted by Corvane (c) 2026";

#ifdef _WIN32
constexpr char kProgramName[] = "Corvane.exe";
#else
constexpr char kProgramName[] = "Corvane";
#endif

// Names are UTF-8 here, which a path made from a plain string is not on
// Windows.
fs::path At(const Scratch_Folder &dir, const std::string &name)
{
	return dir.path() / fs::path(std::u8string(name.begin(), name.end()));
}

Run_Result Corvane(const Scratch_Folder &dir, const std::vector<std::string> &args)
{
	Run_Result r = Run_Program(CORVANE_PATH, args, {dir.path()});
	EXPECT_EQ(r.failure, "") << "Corvane did not run";
	return r;
}

TEST(Usage, WrongArgumentCountPrintsUsageAndTouchesNothing)
{
	const std::vector<std::vector<std::string>> calls = {
	    {}, {"in.bgl"}, {"in.bgl", "out.mdl", "extra"}};
	for (const auto &args : calls) {
		Scratch_Folder dir;
		Write_File(dir / "in.bgl", Random_Bytes(1000, 1));
		Write_File(dir / "Data.dat", Random_Bytes(8000, 2));
		auto before = dir.entries();
		Run_Result r = Corvane(dir, args);
		EXPECT_EQ(r.output, kUsage) << args.size() << " arguments";
		EXPECT_EQ(r.status, 2) << args.size() << " arguments";
		EXPECT_EQ(dir.entries(), before) << args.size() << " arguments";
	}
}

// Asked for, the help and the version go to standard output with status
// 0; beside a second argument, the same words are a file's name.
struct Asked_Row {
	const char *name;
	std::vector<std::string> args;
	int status;
	std::string output;
};

const std::string kVersionLine = "Corvane 1.0, a BGL to MDL converter by the Corvane team\n";
const std::string kHelpLines =
    "\nUse the following syntax:\n"
    "Corvane Input.bgl Output.mdl\n\n"
    "Lays the command code of Input.bgl into the template Data.dat of\n"
    "the working folder and writes the MDL file Output.mdl. Exit status:\n"
    "0 once Output.mdl is written, 1 if the conversion failed (the\n"
    "message says why), 2 for a wrong command line.\n\n" +
    kVersionLine;

const Asked_Row asked_rows[] = {
    {"help", {"--help"}, 0, Text(kHelpLines)},
    {"version", {"--version"}, 0, Text(kVersionLine)},
#ifdef _WIN32
    {"help_the_windows_way", {"/?"}, 0, Text(kHelpLines)},
#else
    // A path on Linux: one argument, so the usage.
    {"slash_question_mark_is_a_path", {"/?"}, 2, kUsage},
#endif
    {"help_as_the_input", {"--help", "out.mdl"}, 1, Text("\n--help not found, aborting program.")},
    {"version_as_the_input", {"--version", "out.mdl"}, 1,
     Text("\n--version not found, aborting program.")},
    {"help_among_three", {"--help", "a", "b"}, 2, kUsage},
};

class Asked_Test : public ::testing::TestWithParam<Asked_Row> {};

TEST_P(Asked_Test, Answers_On_Standard_Output)
{
	Scratch_Folder dir;
	Write_File(dir / "Data.dat", Random_Bytes(8000, 2));
	auto before = dir.entries();
	Run_Result r = Corvane(dir, GetParam().args);
	EXPECT_EQ(r.output, GetParam().output);
	EXPECT_EQ(r.status, GetParam().status);
	EXPECT_EQ(dir.entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, Asked_Test, ::testing::ValuesIn(asked_rows),
			 [](const auto &info) { return std::string(info.param.name); });

// What stands in the folder before a run: a file of the given size, a
// folder, or nothing.
struct Entry {
	enum Kind { none, file, folder } kind;
	size_t size = 0;
};
constexpr Entry kNone{Entry::none};
constexpr Entry kFolder{Entry::folder};
constexpr Entry File_Of(size_t n) { return {Entry::file, n}; }

struct Refusal_Case {
	const char *name;
	Entry bgl;
	Entry tmpl;
	const char *message;
};

std::ostream &operator<<(std::ostream &os, const Refusal_Case &c) { return os << c.name; }

class Refusal : public ::testing::TestWithParam<Refusal_Case> {};

void Place(const Scratch_Folder &dir, const std::string &name, Entry e, uint32_t seed)
{
	if (e.kind == Entry::file)
		Write_File(At(dir, name), Random_Bytes(e.size, seed));
	else if (e.kind == Entry::folder)
		fs::create_directory(At(dir, name));
}

TEST_P(Refusal, NamesTheFileAndWritesNothing)
{
	const Refusal_Case &c = GetParam();
	Scratch_Folder dir;
	Place(dir, "my input.bgl", c.bgl, 1);
	Place(dir, "Data.dat", c.tmpl, 2);
	Write_File(dir / "out.mdl", std::string("earlier output"));
	auto before = dir.entries();

	Run_Result r = Corvane(dir, {"my input.bgl", "out.mdl"});
	EXPECT_EQ(r.output, Text(c.message));
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(dir.entries(), before) << "a file was created or removed";
	Bytes kept = Read_File(dir / "out.mdl");
	EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier output");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Refusal,
    ::testing::Values(
	Refusal_Case{"MissingInput", kNone, File_Of(8000),
		     "\nmy input.bgl not found, aborting program."},
	Refusal_Case{"MissingTemplate", File_Of(1000), kNone,
		     "\nData.dat not found, aborting program."},
	Refusal_Case{"BothMissingNamesInput", kNone, kNone,
		     "\nmy input.bgl not found, aborting program."},
	Refusal_Case{"InputIsFolder", kFolder, File_Of(8000),
		     "\nmy input.bgl not found, aborting program."},
	Refusal_Case{"TemplateIsFolder", File_Of(1000), kFolder,
		     "\nData.dat not found, aborting program."},
	Refusal_Case{"ShortInput", File_Of(273), File_Of(8000),
		     "\nmy input.bgl is too short for a BGL file, aborting program."},
	Refusal_Case{"EmptyInput", File_Of(0), File_Of(8000),
		     "\nmy input.bgl is too short for a BGL file, aborting program."},
	Refusal_Case{"ShortTemplate", File_Of(1000), File_Of(4784),
		     "\nData.dat is too short for an MDL template, aborting program."},
	Refusal_Case{"BothShortNamesInput", File_Of(10), File_Of(10),
		     "\nmy input.bgl is too short for a BGL file, aborting program."},
	Refusal_Case{"ShortInputMissingTemplate", File_Of(10), kNone,
		     "\nData.dat not found, aborting program."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Template, IsLookedForInTheWorkingFolderNotBesideTheProgram)
{
	Scratch_Folder bin, work;
	fs::copy_file(Built_Path(CORVANE_PATH), bin / kProgramName);
	Write_File(bin / "Data.dat", Random_Bytes(8000, 2));
	Write_File(work / "in.bgl", Random_Bytes(1000, 1));

	Run_Result r = Run_Program((bin / kProgramName).string(), {"in.bgl", "out.mdl"},
				   {work.path()});
	ASSERT_EQ(r.failure, "");
	EXPECT_EQ(r.output, Text("\nData.dat not found, aborting program."));
	EXPECT_EQ(r.status, 1);
	EXPECT_FALSE(fs::exists(work / "out.mdl"));
}

struct Conversion_Case {
	const char *name;
	const char *input;
	const char *output;
	size_t bgl_size;
	size_t template_size = 0; // 0: the supplied template
};

std::ostream &operator<<(std::ostream &os, const Conversion_Case &c) { return os << c.name; }

class Conversion : public ::testing::TestWithParam<Conversion_Case> {};

TEST_P(Conversion, WritesTheLaidOutMdlSilently)
{
	const Conversion_Case &c = GetParam();
	Scratch_Folder dir;
	Bytes tmpl = c.template_size ? Random_Bytes(c.template_size, 10) : Read_File(Built_Path(TEMPLATE_PATH));
	Write_File(dir / "Data.dat", tmpl);
	fs::create_directories(At(dir, c.output).parent_path());
	Bytes bgl = Random_Bytes(c.bgl_size, 9);
	Write_File(At(dir, c.input), bgl);

	Run_Result r = Corvane(dir, {c.input, c.output});
	EXPECT_EQ(r.output, "");
	EXPECT_EQ(r.status, 0);
	Bytes want = reference::Assemble(bgl, tmpl, kNotice);
	EXPECT_TRUE(Read_File(At(dir, c.output)) == want) << "MDL differs";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Conversion,
    ::testing::Values(
	Conversion_Case{"Plain", "in.bgl", "out.mdl", 1000},
	Conversion_Case{"Blanks", "my input.bgl", "my output file.mdl", 300},
	Conversion_Case{"Subfolder", "in.bgl", "sub dir/x/out.mdl", 274},
	// A body of 64 KiB still leaves the template's tail in place.
	Conversion_Case{"LargestBodyTheTemplateHolds", "in.bgl", "out.mdl", 65536 + 274},
	Conversion_Case{"BodyPastTheTemplate", "in.bgl", "out.mdl", 200000},
	// The shortest template there is: its head and nothing else.
	Conversion_Case{"TemplateOfExactlyTheHead", "in.bgl", "out.mdl", 1000, 4785}),
    [](const auto &info) { return std::string(info.param.name); });

#ifndef _WIN32
TEST(Output, ReplacesAnEarlierFileKeepingItsMode)
{
	Scratch_Folder dir;
	fs::copy_file(Built_Path(TEMPLATE_PATH), dir / "Data.dat");
	Write_File(dir / "in.bgl", Random_Bytes(500, 3));
	Write_File(dir / "out.mdl", Random_Bytes(200000, 4));
	chmod((dir / "out.mdl").c_str(), 0640);

	Run_Result r = Corvane(dir, {"in.bgl", "out.mdl"});
	ASSERT_EQ(r.status, 0) << r.output;
	EXPECT_EQ(Read_File(dir / "out.mdl").size(), 71680u);
	struct stat st;
	ASSERT_EQ(stat((dir / "out.mdl").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0640u);
	EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Data.dat", "in.bgl", "out.mdl"}));
}
#endif

TEST(Output, MayBeTheInputItself)
{
	Scratch_Folder dir;
	fs::copy_file(Built_Path(TEMPLATE_PATH), dir / "Data.dat");
	Bytes bgl = Random_Bytes(5000, 5);
	Write_File(dir / "x.bgl", bgl);

	Run_Result r = Corvane(dir, {"x.bgl", "x.bgl"});
	ASSERT_EQ(r.status, 0) << r.output;
	EXPECT_TRUE(Read_File(dir / "x.bgl") ==
		    reference::Assemble(bgl, Read_File(Built_Path(TEMPLATE_PATH)), kNotice));
}

// The runtime's is_symlink on Windows never sees a link.
bool Is_Link(const fs::path &path)
{
#ifdef _WIN32
	DWORD attributes = GetFileAttributesW(path.c_str());
	return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
	return fs::is_symlink(path);
#endif
}

// The target gets the MDL, made where the link leads if it leads to no
// file yet, and the link stays.
struct Link_Case {
	const char *name;
	const char *target; // relative to the link's folder
	bool earlier;	    // a file stands at the target
};

std::ostream &operator<<(std::ostream &os, const Link_Case &c) { return os << c.name; }

class Symbolic_Link : public ::testing::TestWithParam<Link_Case> {};

TEST_P(Symbolic_Link, IsWrittenThrough)
{
	const Link_Case &c = GetParam();
	Scratch_Folder dir;
	fs::copy_file(Built_Path(TEMPLATE_PATH), dir / "Data.dat");
	Write_File(dir / "in.bgl", Random_Bytes(500, 3));
	fs::create_directory(dir / "real");
	if (c.earlier)
		Write_File(dir / c.target, std::string("old"));
#ifdef _WIN32
	if (testing_support::Under_Wine())
		GTEST_SKIP() << "Wine's CreateSymbolicLinkW says yes and makes no link";
	// Windows lets a user without the privilege make links only in
	// developer mode; the runtime's create_symlink makes none at all.
	fs::path target = fs::path(c.target).make_preferred();
	if (!CreateSymbolicLinkW((dir / "link.mdl").c_str(), target.c_str(),
				 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
		GTEST_SKIP() << "no symbolic link can be made here: error " << GetLastError();
#else
	fs::create_symlink(c.target, dir / "link.mdl");
#endif

	Run_Result r = Corvane(dir, {"in.bgl", "link.mdl"});
	ASSERT_EQ(r.status, 0) << r.output;
	EXPECT_TRUE(Is_Link(dir / "link.mdl"));
	EXPECT_EQ(Read_File(dir / c.target).size(), 71680u);
	EXPECT_EQ(dir.entries(),
		  (std::vector<std::string>{"Data.dat", "in.bgl", "link.mdl", "real"}));
	EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), {}), 1)
	    << "a file left beside the target";
}

INSTANTIATE_TEST_SUITE_P(Targets, Symbolic_Link,
			 ::testing::Values(Link_Case{"ToAFile", "real/out.mdl", true},
					   Link_Case{"ToNoFileYet", "real/new.mdl", false}),
			 [](const auto &info) { return std::string(info.param.name); });

// A failed write must leave whatever stood at the output path whole and no
// temporary file behind.
struct Write_Failure_Case {
	const char *name;
	const char *output;
	off_t file_size_limit;
	bool earlier_output;
	const char *reason;
	bool sigxfsz_default = false; // else ignored, as a careful parent would
	bool without_proc = false;    // so that the temporary file has a name
	unsigned long error = 0;      // on Windows, the error whose text is the reason
};

std::ostream &operator<<(std::ostream &os, const Write_Failure_Case &c) { return os << c.name; }

class Write_Failure : public ::testing::TestWithParam<Write_Failure_Case> {};

TEST_P(Write_Failure, KeepsTheEarlierOutputAndLeavesNoTemporary)
{
	const Write_Failure_Case &c = GetParam();
	Scratch_Folder dir;
	fs::copy_file(Built_Path(TEMPLATE_PATH), dir / "Data.dat");
	Write_File(dir / "in.bgl", Random_Bytes(1000, 6));
	fs::create_directory(dir / "sub");
	Bytes earlier = Random_Bytes(3000, 7);
	if (c.earlier_output)
		Write_File(dir / c.output, earlier);
	auto before = dir.entries();

	Run_Options options{dir.path()};
#ifdef _WIN32
	std::string reason = testing_support::Reason_Of(c.error);
#else
	std::string reason = c.reason;
	options.file_size_limit = c.file_size_limit;
	options.sigxfsz_default = c.sigxfsz_default;
	options.without_proc = c.without_proc;
#endif
	Run_Result r = Run_Program(CORVANE_PATH, {"in.bgl", c.output}, options);
	ASSERT_EQ(r.failure, "");
	EXPECT_EQ(r.output, Text(std::string("\n") + c.output + " cannot be written (" + reason +
				 "), aborting program."));
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(dir.entries(), before);
	if (c.earlier_output) {
		EXPECT_TRUE(Read_File(dir / c.output) == earlier) << "earlier output changed";
	}
}

#ifdef _WIN32
// No file-size limit here; the reasons are Windows' own.
INSTANTIATE_TEST_SUITE_P(
    Outputs, Write_Failure,
    ::testing::Values(
	Write_Failure_Case{"MissingFolder", "no such folder/out.mdl", -1, false, nullptr, false,
			   false, ERROR_PATH_NOT_FOUND},
	Write_Failure_Case{"EmptyPath", "", -1, false, nullptr, false, false,
			   ERROR_PATH_NOT_FOUND},
	// What Windows says to a folder opened for writing.
	Write_Failure_Case{"OutputIsFolder", "sub", -1, false, nullptr, false, false,
			   ERROR_ACCESS_DENIED},
	Write_Failure_Case{"OutputIsFolderWithSlash", "sub/", -1, false, nullptr, false, false,
			   ERROR_ACCESS_DENIED}),
    [](const auto &info) { return std::string(info.param.name); });
#else
INSTANTIATE_TEST_SUITE_P(
    Outputs, Write_Failure,
    ::testing::Values(
	Write_Failure_Case{"FileSizeLimitInHead", "out.mdl", 1000, true, "File too large"},
	Write_Failure_Case{"FileSizeLimitInTail", "out.mdl", 60000, true, "File too large"},
	Write_Failure_Case{"FileSizeLimitNoEarlier", "out.mdl", 1000, false, "File too large"},
	// The limit's signal must not kill the converter and leave the
	// temporary file behind.
	Write_Failure_Case{"FileSizeLimitSignalAtDefault", "out.mdl", 1000, true,
			   "File too large", true},
	Write_Failure_Case{"FileSizeLimitSignalAtDefaultNoEarlier", "out.mdl", 60000, false,
			   "File too large", true},
	Write_Failure_Case{"FileSizeLimitNamedTemporary", "out.mdl", 60000, true,
			   "File too large", true, true},
	Write_Failure_Case{"MissingFolder", "no such folder/out.mdl", -1, false,
			   "No such file or directory"},
	Write_Failure_Case{"EmptyPath", "", -1, false, "No such file or directory"},
	Write_Failure_Case{"OutputBelowAFile", "Data.dat/", -1, false, "Not a directory"},
	Write_Failure_Case{"OutputIsFolder", "sub", -1, false, "Is a directory"},
	Write_Failure_Case{"OutputIsFolderWithSlash", "sub/", -1, false, "Is a directory"}),
    [](const auto &info) { return std::string(info.param.name); });
#endif

// Standard output a pipe that nobody reads: the message is lost, but the
// status must still tell what happened rather than a death by SIGPIPE.
struct Closed_Output_Case {
	const char *name;
	std::vector<std::string> args;
	int status;
};

std::ostream &operator<<(std::ostream &os, const Closed_Output_Case &c) { return os << c.name; }

class Closed_Output : public ::testing::TestWithParam<Closed_Output_Case> {};

TEST_P(Closed_Output, KeepsTheStatus)
{
	const Closed_Output_Case &c = GetParam();
	Scratch_Folder dir;
	fs::copy_file(Built_Path(TEMPLATE_PATH), dir / "Data.dat");
	Write_File(dir / "in.bgl", Random_Bytes(1000, 6));
	Run_Options options{dir.path()};
	options.stdout_closed = true;

	Run_Result r = Run_Program(CORVANE_PATH, c.args, options);
	ASSERT_EQ(r.failure, "");
	EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, Closed_Output,
    ::testing::Values(
	Closed_Output_Case{"Usage", {"in.bgl"}, 2},
	Closed_Output_Case{"NotFound", {"none.bgl", "out.mdl"}, 1},
	Closed_Output_Case{"CannotBeWritten", {"in.bgl", "no such folder/out.mdl"}, 1},
	Closed_Output_Case{"Converted", {"in.bgl", "out.mdl"}, 0},
	// Asked for and not given: the text is what was asked, so its loss
	// is a failure.
	Closed_Output_Case{"Help", {"--help"}, 1},
	Closed_Output_Case{"Version", {"--version"}, 1}),
    [](const auto &info) { return std::string(info.param.name); });

#ifndef _WIN32
// Started with standard streams closed (">&-"): a file Corvane opens must
// not take their numbers, or a message would be written into it.
TEST(Closed_Descriptors, TakeNoFileOfCorvanes)
{
	Scratch_Folder dir;
	fs::copy_file(Built_Path(TEMPLATE_PATH), dir / "Data.dat");
	Write_File(dir / "in.bgl", Random_Bytes(1000, 7));
	Run_Options open_streams{dir.path()};
	ASSERT_EQ(Run_Program(CORVANE_PATH, {"in.bgl", "open.mdl"}, open_streams).status, 0);
	for (std::vector<int> closed : {std::vector<int>{0, 1, 2}, std::vector<int>{1}}) {
		Run_Options options{dir.path()};
		options.closed_descriptors = closed;
		Run_Result r = Run_Program(CORVANE_PATH, {"in.bgl", "closed.mdl"}, options);
		ASSERT_EQ(r.failure, "");
		EXPECT_EQ(r.status, 0);
		EXPECT_EQ(Read_File(dir / "closed.mdl"), Read_File(dir / "open.mdl"));
		// A message whose stream is closed goes nowhere, and its
		// status still tells.
		r = Run_Program(CORVANE_PATH, {"none.bgl", "none.mdl"}, options);
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Data.dat", "closed.mdl", "in.bgl",
								   "open.mdl"}));
		fs::remove(dir / "closed.mdl");
	}
}
#endif

#ifdef _WIN32
// Names outside any code page reach the files, and the messages name them
// as they were passed.
INSTANTIATE_TEST_SUITE_P(
    WindowsPaths, Conversion,
    ::testing::Values(
	Conversion_Case{"NonAscii", "Ärger ☃.bgl", "Ärger ☃.mdl", 1000},
	Conversion_Case{"BackslashedSubfolder", "in.bgl", "sub dir\\x\\out.mdl", 274}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Windows_Messages, NameANonAsciiPathAsPassed)
{
	Scratch_Folder dir;
	fs::copy_file(Built_Path(TEMPLATE_PATH), dir / "Data.dat");
	Write_File(dir / "in.bgl", Random_Bytes(1000, 6));

	Run_Result r = Corvane(dir, {"Ärger ☃.bgl", "out.mdl"});
	EXPECT_EQ(r.output, Text("\nÄrger ☃.bgl not found, aborting program."));
	EXPECT_EQ(r.status, 1);

	r = Corvane(dir, {"in.bgl", "Ärger ☃/out.mdl"});
	EXPECT_EQ(r.output, Text("\nÄrger ☃/out.mdl cannot be written (" +
				 testing_support::Reason_Of(ERROR_PATH_NOT_FOUND) +
				 "), aborting program."));
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Data.dat", "in.bgl"}));
}

// On a console the characters themselves are shown, whatever its code
// page: the same bytes written as they are would show as other characters.
TEST(Windows_Messages, NameANonAsciiPathOnAConsole)
{
	Scratch_Folder dir;
	fs::copy_file(Built_Path(TEMPLATE_PATH), dir / "Data.dat");
	testing_support::Run_Options options{dir.path()};
	options.stdout_console = true;
	Run_Result r = Run_Program(CORVANE_PATH, {"Ärger ☃.bgl", "out.mdl"}, options);
	ASSERT_EQ(r.failure, "");
	EXPECT_EQ(r.output, "\nÄrger ☃.bgl not found, aborting program.");
	EXPECT_EQ(r.status, 1);
}

// A device is written as it is: no temporary file beside it, nothing
// moved over it.
TEST(Windows_Output, NulIsWrittenDirectly)
{
	Scratch_Folder dir;
	fs::copy_file(Built_Path(TEMPLATE_PATH), dir / "Data.dat");
	Write_File(dir / "in.bgl", Random_Bytes(1000, 6));
	for (const char *nul : {"NUL", "nul", "\\\\.\\NUL"}) {
		Run_Result r = Corvane(dir, {"in.bgl", nul});
		EXPECT_EQ(r.output, "") << nul;
		EXPECT_EQ(r.status, 0) << nul;
		EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Data.dat", "in.bgl"})) << nul;
	}
}

// The template is known by what it is, not by how it is spelled: the file
// system matches names without regard to case.
class Windows_Template_Spelling : public ::testing::TestWithParam<const char *> {};

TEST_P(Windows_Template_Spelling, IsRefusedAsOutput)
{
	Scratch_Folder dir;
	fs::copy_file(Built_Path(TEMPLATE_PATH), dir / "Data.dat");
	Write_File(dir / "in.bgl", Random_Bytes(1000, 6));
	Run_Result r = Corvane(dir, {"in.bgl", GetParam()});
	EXPECT_EQ(r.output,
		  Text(std::string("\n") + GetParam() + " is the template Data.dat, aborting program."));
	EXPECT_EQ(r.status, 1);
	EXPECT_TRUE(Read_File(dir / "Data.dat") == Read_File(Built_Path(TEMPLATE_PATH))) << "template changed";
	EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Data.dat", "in.bgl"}));
}

std::string Spelling_Name(const ::testing::TestParamInfo<const char *> &info)
{
	const char *names[] = {"AsNamed", "OtherCase", "DotFolder", "ThroughAMissingFolder"};
	return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Spellings, Windows_Template_Spelling,
			 ::testing::Values("Data.dat", "DATA.DAT", ".\\data.dat", "sub\\..\\Data.dat"),
			 Spelling_Name);

// As the replaced file's mode is kept on POSIX: its attributes are kept,
// though the earlier file had been backed up and the new one has not.
TEST(Windows_Output, ReplacementKeepsTheEarlierFilesAttributes)
{
	Scratch_Folder dir;
	fs::copy_file(Built_Path(TEMPLATE_PATH), dir / "Data.dat");
	Bytes bgl = Random_Bytes(1000, 6);
	Write_File(dir / "in.bgl", bgl);
	Write_File(dir / "out.mdl", Random_Bytes(3000, 7));
	ASSERT_TRUE(SetFileAttributesW((dir / "out.mdl").c_str(), FILE_ATTRIBUTE_HIDDEN));

	Run_Result r = Corvane(dir, {"in.bgl", "out.mdl"});
	EXPECT_EQ(r.output, "");
	EXPECT_EQ(r.status, 0);
	EXPECT_TRUE(Read_File(dir / "out.mdl") ==
		    reference::Assemble(bgl, Read_File(Built_Path(TEMPLATE_PATH)), kNotice));
	DWORD attributes = GetFileAttributesW((dir / "out.mdl").c_str());
	EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
	// New content, for the next backup to take.
	EXPECT_TRUE(attributes & FILE_ATTRIBUTE_ARCHIVE);
	EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Data.dat", "in.bgl", "out.mdl"}));
}

class Windows_Read_Only : public ::testing::Test {
protected:
	void SetUp() override
	{
		fs::copy_file(Built_Path(TEMPLATE_PATH), dir / "Data.dat");
		Write_File(dir / "in.bgl", Random_Bytes(1000, 6));
		Write_File(dir / "out.mdl", earlier);
		ASSERT_TRUE(SetFileAttributesW((dir / "out.mdl").c_str(), FILE_ATTRIBUTE_READONLY));
	}
	void Expect_Kept(const Run_Result &r, const std::string &reason)
	{
		EXPECT_EQ(r.output,
			  Text("\nout.mdl cannot be written (" + reason + "), aborting program."));
		EXPECT_EQ(r.status, 1);
		EXPECT_TRUE(Read_File(dir / "out.mdl") == earlier) << "earlier output changed";
		EXPECT_TRUE(GetFileAttributesW((dir / "out.mdl").c_str()) & FILE_ATTRIBUTE_READONLY)
		    << "no longer read-only";
		EXPECT_EQ(dir.entries(),
			  (std::vector<std::string>{"Data.dat", "in.bgl", "out.mdl"}));
	}
	Scratch_Folder dir;
	Bytes earlier = Random_Bytes(3000, 7);
};

// A plain write would be refused, so the replacement is refused too,
// though Wine would move a file over it.
TEST_F(Windows_Read_Only, OutputIsNotReplaced)
{
	Expect_Kept(Corvane(dir, {"in.bgl", "out.mdl"}),
		    testing_support::Reason_Of(ERROR_ACCESS_DENIED));
}

// The reason is Windows' text without its full stop and line end.
TEST_F(Windows_Read_Only, ReasonIsTheSystemsOwnText)
{
	if (testing_support::Under_Wine())
		GTEST_SKIP() << "Wine's text for error 5 is \"Access denied.\", not Windows' "
				"\"Access is denied.\"";
	Expect_Kept(Corvane(dir, {"in.bgl", "out.mdl"}), "Access is denied");
}

// An access list of the file's own, protected from the folder's: only the
// system and the user running the test may use the file.
std::wstring Private_Rights()
{
	HANDLE token;
	if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
		return L"";
	std::vector<unsigned char> user(256);
	DWORD size = 0;
	wchar_t *sid = nullptr;
	std::wstring rights;
	if (GetTokenInformation(token, TokenUser, user.data(), DWORD(user.size()), &size) &&
	    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid, &sid)) {
		rights = L"D:P(A;;FA;;;SY)(A;;FA;;;" + std::wstring(sid) + L")";
		LocalFree(sid);
	}
	CloseHandle(token);
	return rights;
}

// The file's access list as its bytes, with whether it is protected.
std::string Rights_Of(const fs::path &path)
{
	PACL acl = nullptr;
	PSECURITY_DESCRIPTOR sd = nullptr;
	if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
				  nullptr, &acl, nullptr, &sd) != ERROR_SUCCESS)
		return "unreadable";
	SECURITY_DESCRIPTOR_CONTROL control = 0;
	DWORD revision;
	GetSecurityDescriptorControl(sd, &control, &revision);
	std::string rights = control & SE_DACL_PROTECTED ? "protected " : "inherits ";
	if (acl)
		rights.append(reinterpret_cast<const char *>(acl), acl->AclSize);
	LocalFree(sd);
	return rights;
}

// Who may read the output stays as it was: ReplaceFileW kept the access
// list, and so does the new file made in the earlier one's place.
TEST(Windows_Output, ReplacementKeepsTheEarlierFilesAccessList)
{
	if (testing_support::Under_Wine())
		GTEST_SKIP() << "Wine keeps a file's rights as its Unix mode, and an access "
				"list turned into a mode gives the group the owner's bits: no "
				"list keeps 0600, so Corvane.exe gives the new file a plain "
				"create's there";
	Scratch_Folder dir;
	fs::copy_file(Built_Path(TEMPLATE_PATH), dir / "Data.dat");
	Write_File(dir / "in.bgl", Random_Bytes(1000, 6));
	Write_File(dir / "out.mdl", Random_Bytes(3000, 7));
	PSECURITY_DESCRIPTOR sd = nullptr;
	ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
	    Private_Rights().c_str(), SDDL_REVISION_1, &sd, nullptr));
	BOOL present, defaulted;
	PACL acl = nullptr;
	GetSecurityDescriptorDacl(sd, &present, &acl, &defaulted);
	DWORD which = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
	DWORD set = SetNamedSecurityInfoW((dir / "out.mdl").wstring().data(), SE_FILE_OBJECT, which,
					  nullptr, nullptr, acl, nullptr);
	LocalFree(sd);
	ASSERT_EQ(set, DWORD(ERROR_SUCCESS));
	std::string earlier = Rights_Of(dir / "out.mdl");

	Run_Result r = Corvane(dir, {"in.bgl", "out.mdl"});
	ASSERT_EQ(r.status, 0) << r.output;
	EXPECT_EQ(Read_File(dir / "out.mdl").size(), 71680u);
	EXPECT_TRUE(Rights_Of(dir / "out.mdl") == earlier) << "the access list changed";
}

// How a run is ended while it copies.
enum class Ending { ctrl_c, ctrl_break, console_closed, terminated };

struct Ending_Case {
	const char *name;
	Ending ending;
	DWORD status;
	const char *wine_cannot = nullptr; // why Wine cannot show it
};

std::ostream &operator<<(std::ostream &os, const Ending_Case &c) { return os << c.name; }

constexpr DWORD kTerminated = 99;

// A Ctrl+C reaches every program on a console: the test takes one of its
// own, with nobody else on it, and lets its own Ctrl+C pass.
BOOL WINAPI Ignore_Event(DWORD) { return TRUE; }

bool Take_Own_Console()
{
	FreeConsole();
	if (!AllocConsole())
		return false;
	if (HWND window = GetConsoleWindow())
		ShowWindow(window, SW_HIDE);
	return SetConsoleCtrlHandler(Ignore_Event, TRUE);
}

// Corvane on the test's console, in a group of its own, or on a console
// of its own, hidden; its standard handles lead nowhere.
PROCESS_INFORMATION Start_Corvane(const Scratch_Folder &dir, Ending ending)
{
	std::wstring line =
	    files::Make_Command_Line(files::Wide(CORVANE_PATH), {L"in.bgl", L"out.mdl"});
	SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
	HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
				 FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
	STARTUPINFOW si{};
	si.cb = sizeof si;
	si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
	si.wShowWindow = SW_HIDE;
	si.hStdInput = si.hStdOutput = si.hStdError = nul;
	DWORD flags = ending == Ending::ctrl_break	   ? CREATE_NEW_PROCESS_GROUP
		      : ending == Ending::console_closed ? CREATE_NEW_CONSOLE
		      : ending == Ending::terminated	   ? CREATE_NO_WINDOW
							   : 0;
	PROCESS_INFORMATION pi{};
	std::wstring folder = dir.path().wstring();
	if (!files::Create_Process(nullptr, line.data(), true, flags, folder.c_str(), &si, &pi))
		pi.hProcess = nullptr;
	CloseHandle(nul);
	return pi;
}

// Until the temporary file stands in the folder, the copy not begun, or
// the program has ended.
bool Wait_For_Temporary(const Scratch_Folder &dir, HANDLE process)
{
	std::wstring pattern = (dir / ".Corvane-*").wstring();
	while (WaitForSingleObject(process, 1) == WAIT_TIMEOUT) {
		WIN32_FIND_DATAW found;
		HANDLE search = FindFirstFileW(pattern.c_str(), &found);
		if (search != INVALID_HANDLE_VALUE) {
			FindClose(search);
			return true;
		}
	}
	return false;
}

// Closed as its window's close box closes it: the console tells each of
// its programs, then ends them.
bool Close_Console_Of(DWORD pid)
{
	FreeConsole();
	HWND window = AttachConsole(pid) ? GetConsoleWindow() : nullptr;
	FreeConsole();
	return window && PostMessageW(window, WM_CLOSE, 0, 0);
}

bool End(const PROCESS_INFORMATION &pi, Ending ending)
{
	switch (ending) {
	case Ending::ctrl_c:
		return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
	case Ending::ctrl_break:
		return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, pi.dwProcessId);
	case Ending::console_closed:
		return Close_Console_Of(pi.dwProcessId);
	case Ending::terminated:
		return TerminateProcess(pi.hProcess, kTerminated);
	}
	return false;
}

void Make_Large(const fs::path &path, LONGLONG size)
{
	HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
				  FILE_ATTRIBUTE_NORMAL, nullptr);
	LARGE_INTEGER end;
	end.QuadPart = size;
	bool made = file != INVALID_HANDLE_VALUE &&
		    SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
	if (file != INVALID_HANDLE_VALUE)
		CloseHandle(file);
	if (!made)
		throw std::runtime_error("cannot make " + path.string());
}

// The system removes the temporary file as the process goes, which Wine's
// server does a moment after.
std::vector<std::string> Entries_Once_Settled(const Scratch_Folder &dir,
					      const std::vector<std::string> &want)
{
	for (int waited = 0; waited < 100 && dir.entries() != want; waited++)
		Sleep(50);
	return dir.entries();
}

// An earlier output that another program holds without letting it be
// replaced fails the final rename: the temporary is marked again to go, and
// goes as the run ends; the earlier output stays.
TEST(Windows_Output, FailedRenameLeavesNoTemporary)
{
	Scratch_Folder dir;
	fs::copy_file(Built_Path(TEMPLATE_PATH), dir / "Data.dat");
	Write_File(dir / "in.bgl", Random_Bytes(1000, 6));
	Bytes earlier = Random_Bytes(3000, 7);
	Write_File(dir / "out.mdl", earlier);
	auto before = dir.entries();
	HANDLE holder = CreateFileW((dir / "out.mdl").c_str(), GENERIC_READ,
				    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
				    nullptr);
	ASSERT_NE(holder, INVALID_HANDLE_VALUE) << GetLastError();

	Run_Result r = Corvane(dir, {"in.bgl", "out.mdl"});
	CloseHandle(holder);

	EXPECT_EQ(r.status, 1) << r.output;
	EXPECT_NE(r.output.find("out.mdl cannot be written ("), std::string::npos) << r.output;
	EXPECT_TRUE(Read_File(dir / "out.mdl") == earlier) << "earlier output changed";
	EXPECT_EQ(Entries_Once_Settled(dir, before), before) << "a temporary was left";
}

// Until every temporary file in the folder is either gone or held by
// nobody: Wine's server lets go of an ended program's files a moment after
// it has ended.
void Wait_Until_Temporaries_Unheld(const Scratch_Folder &dir)
{
	for (int waited = 0; waited < 100; waited++) {
		bool held = false;
		for (const std::string &name : dir.entries()) {
			if (name.rfind(".Corvane-", 0) != 0)
				continue;
			HANDLE h = CreateFileW((dir / name).c_str(), GENERIC_READ, 0, nullptr,
					       OPEN_EXISTING, 0, nullptr);
			if (h == INVALID_HANDLE_VALUE) {
				held = held || GetLastError() != ERROR_FILE_NOT_FOUND;
				continue;
			}
			CloseHandle(h);
		}
		if (!held)
			return;
		Sleep(50);
	}
}

class End_Mid_Copy : public ::testing::TestWithParam<Ending_Case> {};

TEST_P(End_Mid_Copy, LeavesTheEarlierOutputAndNoTemporary)
{
	const Ending_Case &c = GetParam();
	if (c.wine_cannot && testing_support::Under_Wine())
		GTEST_SKIP() << c.wine_cannot;
	if (c.ending == Ending::ctrl_c) {
		ASSERT_TRUE(Take_Own_Console())
		    << "no console of the test's own: " << GetLastError();
	}
	Scratch_Folder dir;
	const LONGLONG size = 256ll << 20;
	Make_Large(dir / "Data.dat", size);
	Write_File(dir / "in.bgl", Random_Bytes(1000, 6));
	Bytes earlier = Random_Bytes(3000, 7);
	for (int attempt = 0; attempt < 5; attempt++) {
		Write_File(dir / "out.mdl", earlier);
		auto before = dir.entries();
		PROCESS_INFORMATION pi = Start_Corvane(dir, c.ending);
		ASSERT_TRUE(pi.hProcess) << "Corvane did not start: " << GetLastError();
		bool seen = Wait_For_Temporary(dir, pi.hProcess);
		bool ended = seen && End(pi, c.ending);
		DWORD why = GetLastError();
		// Ended by itself meanwhile, it cannot be ended any more.
		if (seen && !ended && WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
			TerminateProcess(pi.hProcess, kTerminated);
			FAIL() << "Corvane could not be ended: error " << why;
		}
		DWORD waited = WaitForSingleObject(pi.hProcess, 60000);
		DWORD status = 0;
		GetExitCodeProcess(pi.hProcess, &status);
		CloseHandle(pi.hThread);
		CloseHandle(pi.hProcess);
		ASSERT_EQ(waited, DWORD(WAIT_OBJECT_0)) << "Corvane did not end";
		// Put in place before the event came: another try.
		if (!ended || fs::file_size(dir / "out.mdl") != earlier.size())
			continue;
		EXPECT_EQ(status, c.status);
		EXPECT_TRUE(Read_File(dir / "out.mdl") == earlier) << "earlier output changed";
		if (c.ending == Ending::terminated) {
			// End task may come between the temporary's making and its
			// marking, when nothing can remove it: the next run in the
			// folder does.
			Wait_Until_Temporaries_Unheld(dir);
			EXPECT_EQ(Corvane(dir, {"in.bgl", "next.mdl"}).status, 0);
			before.push_back("next.mdl");
			std::sort(before.begin(), before.end());
		}
		EXPECT_EQ(Entries_Once_Settled(dir, before), before)
		    << "a file was left, added or removed";
		return;
	}
	FAIL() << "the converter got past its copy 5 times before it was ended";
}

INSTANTIATE_TEST_SUITE_P(
    Endings, End_Mid_Copy,
    ::testing::Values(
	Ending_Case{"CtrlC", Ending::ctrl_c, STATUS_CONTROL_C_EXIT},
	Ending_Case{"CtrlBreak", Ending::ctrl_break, STATUS_CONTROL_C_EXIT,
		    "Wine's GenerateConsoleCtrlEvent sends no Ctrl+Break (error 6)"},
	Ending_Case{"ConsoleClosed", Ending::console_closed, STATUS_CONTROL_C_EXIT,
		    "Wine ends a closed console's programs with status 0 and no close event"},
	// As Task Manager's End task does.
	Ending_Case{"Terminated", Ending::terminated, kTerminated}),
    [](const auto &info) { return std::string(info.param.name); });

// What a run ended from outside at the wrong moment may leave, a temporary
// file that nothing holds, the next run in the folder removes; anything
// else of such a name stays.
struct Leftover_Case {
	const char *name;
	const char *entry;
	bool folder = false;
	bool held = false; // by a run still going, which shares it with nobody
	bool removed = false;
};

class Leftover_Temporary : public ::testing::TestWithParam<Leftover_Case> {};

TEST_P(Leftover_Temporary, IsRemovedByTheNextRunOnlyIfADeadRunLeftIt)
{
	const Leftover_Case &c = GetParam();
	Scratch_Folder dir;
	Write_File(dir / "in.bgl", Random_Bytes(1000, 1));
	Write_File(dir / "Data.dat", Random_Bytes(8000, 2));
	if (c.folder)
		fs::create_directory(dir / c.entry);
	else
		Write_File(dir / c.entry, Random_Bytes(10, 3));
	std::optional<testing_support::Held_File> holder;
	if (c.held) {
		holder.emplace(dir / c.entry);
		ASSERT_EQ(holder->Why_Not(), "");
	}

	EXPECT_EQ(Corvane(dir, {"in.bgl", "out.mdl"}).status, 0);

	EXPECT_EQ(fs::exists(dir / c.entry), !c.removed);
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, Leftover_Temporary,
    ::testing::Values(Leftover_Case{"LeftByADeadRun", ".Corvane-a1B2c3D4", false, false, true},
		      Leftover_Case{"HeldByALiveRun", ".Corvane-a1B2c3D4", false, true},
		      Leftover_Case{"SevenLetters", ".Corvane-a1B2c3D"},
		      Leftover_Case{"NineLetters", ".Corvane-a1B2c3D4e"},
		      Leftover_Case{"NotALetter", ".Corvane-a1B2c3-4"},
		      Leftover_Case{"AFolder", ".Corvane-a1B2c3D4", true}),
    [](const auto &info) { return std::string(info.param.name); });

// The command line as one string, split by the runtime's standard rule.
struct Command_Line_Case {
	const char *name;
	const char *arguments;
	std::string output;
	int status = 1;
};

std::ostream &operator<<(std::ostream &os, const Command_Line_Case &c) { return os << c.name; }

class Command_Line : public ::testing::TestWithParam<Command_Line_Case> {};

TEST_P(Command_Line, IsSplitByTheStandardRule)
{
	const Command_Line_Case &c = GetParam();
	Scratch_Folder dir;
	fs::copy_file(Built_Path(TEMPLATE_PATH), dir / "Data.dat");
	testing_support::Run_Options options{dir.path()};
	options.raw_arguments = c.arguments;
	Run_Result r = Run_Program(CORVANE_PATH, {}, options);
	ASSERT_EQ(r.failure, "");
	EXPECT_EQ(r.output, Text(c.output));
	EXPECT_EQ(r.status, c.status);
	EXPECT_EQ(dir.entries(), std::vector<std::string>{"Data.dat"});
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Command_Line,
    ::testing::Values(
	Command_Line_Case{"BlanksAndTabsSeparate", " \t missing.bgl \t  out.mdl \t",
			  "\nmissing.bgl not found, aborting program."},
	Command_Line_Case{"ATabInANameSplitsIt", "in\tx.bgl out.mdl", kUsageLines, 2},
	Command_Line_Case{"QuotesGroup", "\"my missing.bgl\" out.mdl",
			  "\nmy missing.bgl not found, aborting program."},
	Command_Line_Case{"QuotesGroupInsideAWord", "my\" \"missing.bgl out.mdl",
			  "\nmy missing.bgl not found, aborting program."},
	Command_Line_Case{"QuotedNothingIsAnArgument", "\"\" out.mdl",
			  "\n not found, aborting program."},
	Command_Line_Case{"BackslashQuoteIsAQuote", "a\\\"b.bgl out.mdl",
			  "\na\"b.bgl not found, aborting program."},
	Command_Line_Case{"BackslashesElsewhereStay", "a\\b\\\\c.bgl out.mdl",
			  "\na\\b\\\\c.bgl not found, aborting program."},
	Command_Line_Case{"EvenBackslashesBeforeAQuoteHalve", "a\\\\\"b c\".bgl out.mdl",
			  "\na\\b c.bgl not found, aborting program."}),
    [](const auto &info) { return std::string(info.param.name); });
#endif

} // namespace
