/*
 * Checks two answers about paths: whether two of them lead to the same file, and whether one names
 * something of the process that opens it. Each table row describes a small tree, which the
 * parameterized test builds from files, folders and links in the working folder before it asks.
 * Names that differ only in case count as the same file, even where neither exists yet.
 */
#include "platform.h"
#include "temp_folder.h"

#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The entry to make and what it leads to, in the reverse of the order symlink and link take them:
// {"out.mdl", "src.asm"} makes out.mdl lead to src.asm.
struct Link {
	std::string name;
	std::string target;
};

struct Same_File_Case {
	const char *label;
	std::vector<std::string> files;
	std::vector<Link> links;
	std::string path;
	std::string other;
	bool same;
	std::vector<Link> hard_links = {};
};

// In through_two_links, a leads to b and b to SRC.asm, which is found as src.asm by case. In
// link_loop, a and b lead only to each other, so no file is reached and the answer is false.
const Same_File_Case same_file_cases[] = {
	{"same_name", {"src.asm"}, {}, "src.asm", "src.asm", true},
	{"other_case", {"src.asm"}, {}, "SRC.ASM", "src.asm", true},
	{"other_case_neither_there", {}, {}, "TEST.BGL", "Test.bgl", true},
	{"dot_and_dot_dot", {"sub/x", "src.asm"}, {}, "./sub/../src.asm", "src.asm", true},
	{"through_a_link", {"src.asm"}, {{"out.mdl", "src.asm"}}, "out.mdl", "src.asm", true},
	{"through_a_dangling_link", {}, {{"out.mdl", "Scaerror.log"}}, "out.mdl", "scaerror.log",
	 true},
	{"through_a_linked_folder", {"sub/Data.dat"}, {{"here", "sub"}}, "here/data.dat",
	 "sub/Data.dat", true},
	{"through_two_links", {"src.asm"}, {{"a", "b"}, {"b", "SRC.asm"}}, "a", "src.asm", true},
	{"hard_link", {"src.asm"}, {}, "hard.asm", "src.asm", true, {{"hard.asm", "src.asm"}}},
	{"other_name", {"src.asm"}, {}, "out.mdl", "src.asm", false},
	{"same_name_other_folder", {"src.asm", "sub/src.asm"}, {}, "sub/src.asm", "src.asm", false},
	{"longer_name", {}, {}, "test.bgl.mdl", "test.bgl", false},
	{"missing_folder", {}, {}, "none/test.bgl", "test.bgl", false},
	{"link_loop", {}, {{"a", "b"}, {"b", "a"}}, "a", "b", false},
	{"empty", {}, {}, "", "test.bgl", false},
};

class Same_File_Test : public Temp_Folder,
		       public ::testing::WithParamInterface<Same_File_Case> {};

TEST_P(Same_File_Test, Tells_Same_File)
{
	const Same_File_Case &row = GetParam();
	for (const std::string &file : row.files) {
		// Only the part before the first slash is made as a folder ("sub/x" gives "sub"), so a
		// row's files can lie one level deep at most.
		size_t slash = file.find('/');
		if (slash != std::string::npos && !Entry_Exists(file.substr(0, slash)))
			Make_Folder(file.substr(0, slash));
		Make_File(file, "x");
	}
	for (const Link &link : row.links)
		ASSERT_EQ(symlink(link.target.c_str(), link.name.c_str()), 0) << link.name;
	// link needs its target to be there, so the files are made first. symlink stores its text
	// unchecked, which lets rows have dangling and looping links.
	for (const Link &hard : row.hard_links)
		ASSERT_EQ(link(hard.target.c_str(), hard.name.c_str()), 0) << hard.name;
	EXPECT_EQ(platform::Same_File(row.path, row.other), row.same);
	// The answer must not depend on which path comes first. In the check after this one an empty
	// path stays empty, as a folder put before it would make it name that folder.
	EXPECT_EQ(platform::Same_File(row.other, row.path), row.same);
	// An absolute path leads to the same place.
	EXPECT_EQ(platform::Same_File(row.path.empty() ? "" : folder + "/" + row.path, row.other),
		  row.same);
}

INSTANTIATE_TEST_SUITE_P(Table, Same_File_Test, ::testing::ValuesIn(same_file_cases),
			 [](const auto &info) { return std::string(info.param.label); });

// Whatever leads into /proc names something of the process that opens it:
// the converter would write into a stream of its own, or into itself.
struct Own_Stream_Case {
	const char *label;
	std::string path;
	bool own;
	std::vector<Link> links = {};
	std::vector<std::string> folders = {};
};

// Two rows ask for p/self and differ in where p leads: "/proc" makes it the process itself, while
// "proc" makes it a name in a folder of the test's own.
const Own_Stream_Case own_stream_cases[] = {
	{"standard_output", "/dev/stdout", true},
	{"standard_error", "/dev/stderr", true},
	{"a_descriptor", "/dev/fd/1", true},
	{"a_descriptor_of_proc", "/proc/self/fd/1", true},
	// Straight in /proc, with no folder of a process on the way.
	{"the_process_itself", "/proc/self", true},
	{"the_thread_itself", "/proc/thread-self", true},
	{"a_file_straight_in_proc", "/proc/version", true},
	{"a_link_straight_in_proc", "/proc/mounts", true},
	{"a_link_to_the_process_itself", "out.mdl", true, {{"out.mdl", "/proc/self"}}},
	{"through_a_link_to_proc", "p/self", true, {{"p", "/proc"}}},
	{"a_link_to_standard_output", "out.mdl", true, {{"out.mdl", "/dev/stdout"}}},
	{"a_file", "out.mdl", false},
	{"the_null_device", "/dev/null", false},
	// Only /proc itself leads there, not a folder of that name elsewhere
	// nor one whose name begins so.
	{"a_folder_called_proc", "proc/self", false, {}, {"proc"}},
	{"a_folder_whose_name_begins_with_proc", "procs/self", false, {}, {"procs"}},
	{"a_link_to_a_folder_called_proc", "p/self", false, {{"p", "proc"}}, {"proc"}},
};

class Own_Stream_Test : public Temp_Folder,
			public ::testing::WithParamInterface<Own_Stream_Case> {};

TEST_P(Own_Stream_Test, Tells_A_Stream_Of_The_Opener)
{
	const Own_Stream_Case &row = GetParam();
	for (const std::string &made : row.folders)
		Make_Folder(made);
	for (const Link &link : row.links)
		ASSERT_EQ(symlink(link.target.c_str(), link.name.c_str()), 0) << link.name;
	EXPECT_EQ(platform::Names_Own_Stream(row.path), row.own);
}

INSTANTIATE_TEST_SUITE_P(Table, Own_Stream_Test, ::testing::ValuesIn(own_stream_cases),
			 [](const auto &info) { return std::string(info.param.label); });

} // namespace
