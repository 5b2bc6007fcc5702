/*
 * Checks platform::Same_File against a table in which each row describes a small folder tree and
 * the expected answer for two paths. The test builds the files first, then the symbolic links,
 * then the hard links, because a hard link needs its target to be there. It then asks about the
 * pair in both orders and once more with the first path made absolute. Names are relative to the
 * fresh working folder that Temp_Folder sets up, so rows cannot disturb each other.
 */
#include "platform.h"
#include "temp_folder.h"

#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Link {
	std::string name;
	// Stored as text in a symbolic link, so it may name nothing or lead back to the link itself,
	// as the dangling and loop rows need.
	std::string target;
};

struct Same_File_Case {
	const char *label;
	std::vector<std::string> files;
	std::vector<Link> links;
	std::string path;
	std::string other;
	bool same;
	// Defaulted and last, so rows without hard links can leave it out.
	std::vector<Link> hard_links = {};
};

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
		// Only the part before the first slash is made, so a row can nest one level deep. "sub/x"
		// makes "sub" and then the file; a second file under "sub" finds the folder there and
		// skips making it.
		size_t slash = file.find('/');
		if (slash != std::string::npos && !Entry_Exists(file.substr(0, slash)))
			Make_Folder(file.substr(0, slash));
		Make_File(file, "x");
	}
	for (const Link &link : row.links)
		ASSERT_EQ(symlink(link.target.c_str(), link.name.c_str()), 0) << link.name;
	for (const Link &hard : row.hard_links)
		ASSERT_EQ(link(hard.target.c_str(), hard.name.c_str()), 0) << hard.name;
	EXPECT_EQ(platform::Same_File(row.path, row.other), row.same);
	// The answer must not depend on which path comes first.
	EXPECT_EQ(platform::Same_File(row.other, row.path), row.same);
	// An absolute path leads to the same place.
	EXPECT_EQ(platform::Same_File(row.path.empty() ? "" : folder + "/" + row.path, row.other),
		  row.same);
}

INSTANTIATE_TEST_SUITE_P(Table, Same_File_Test, ::testing::ValuesIn(same_file_cases),
			 [](const auto &info) { return std::string(info.param.label); });

} // namespace
