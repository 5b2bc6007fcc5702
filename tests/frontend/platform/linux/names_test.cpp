#include "platform.h"
#include "temp_folder.h"

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <string>
#include <vector>

namespace {

struct Find_Name_Case {
	const char *label;
	std::vector<std::string> folders;
	std::vector<std::string> files;
	std::string query;
	std::string expected;
};

const Find_Name_Case find_name_cases[] = {
	{"exact", {}, {"Test.bgl"}, "Test.bgl", "Test.bgl"},
	{"other_case", {}, {"Test.bgl"}, "tEST.BGL", "Test.bgl"},
	// Two rows, because the folder may list either variant first.
	{"exact_beats_lower", {}, {"test.bgl", "TEST.BGL"}, "test.bgl", "test.bgl"},
	{"exact_beats_upper", {}, {"test.bgl", "TEST.BGL"}, "TEST.BGL", "TEST.BGL"},
	{"missing", {}, {"Test.bgl"}, "Other.bgl", "Other.bgl"},
	{"longer_name_no_match", {}, {"Test.bgl.bak"}, "test.bgl", "test.bgl"},
	{"shorter_name_no_match", {}, {"Test.bg"}, "test.bgl", "test.bgl"},
	{"with_slash_unchanged", {"sub"}, {"sub/Test.bgl"}, "sub/test.bgl", "sub/test.bgl"},
	{"dot_slash_unchanged", {}, {"Test.bgl"}, "./test.bgl", "./test.bgl"},
	{"every_letter_folds", {}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
	 "abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
	// Each pair differs by the same bit as upper and lower case do.
	{"only_letters_fold", {}, {"@[]^_"}, "`{}~\x7f", "`{}~\x7f"},
	// Leftover folders never pass for the file.
	{"folder_variant_passed_over", {"TEST.BGL"}, {"test.bgl"}, "Test.bgl", "test.bgl"},
	{"exact_folder_passed_over", {"Test.bgl"}, {"TEST.BGL"}, "Test.bgl", "TEST.BGL"},
	{"only_a_folder", {"TEST.BGL"}, {}, "test.bgl", "TEST.BGL"},
};

class Find_Name_Test : public Temp_Folder,
		       public ::testing::WithParamInterface<Find_Name_Case> {};

TEST_P(Find_Name_Test, Resolves_Case)
{
	const Find_Name_Case &row = GetParam();
	for (const std::string &name : row.folders)
		Make_Folder(name);
	for (const std::string &name : row.files)
		Make_File(name, "x");
	EXPECT_EQ(platform::Find_Name(row.query), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Find_Name_Test, ::testing::ValuesIn(find_name_cases),
			 [](const auto &info) { return std::string(info.param.label); });

using Delete_All_Cases_Test = Temp_Folder;

TEST_F(Delete_All_Cases_Test, Removes_Every_Variant_But_Keeps_Folders_And_Others)
{
	Make_File("Out.BGL", "1");
	Make_File("out.bgl", "2");
	Make_File("OUT.bgl", "3");
	Make_File("target", "kept");
	ASSERT_EQ(symlink("target", "oUT.BGL"), 0);
	// A link leading nowhere is still a file of that name.
	ASSERT_EQ(symlink("no-such-target", "OuT.bgl"), 0);
	Make_Folder("OuT.bGl");
	Make_File("out.bgl.bak", "kept");
	Make_File("other.bgl", "kept");

	platform::Delete_All_Cases("out.BGL");

	for (const char *gone : {"Out.BGL", "out.bgl", "OUT.bgl", "oUT.BGL", "OuT.bgl"})
		EXPECT_FALSE(Entry_Exists(gone)) << gone;
	for (const char *kept : {"target", "OuT.bGl", "out.bgl.bak", "other.bgl"})
		EXPECT_TRUE(Entry_Exists(kept)) << kept;
}

TEST_F(Delete_All_Cases_Test, Name_With_Slash_Removes_Only_That_File)
{
	Make_Folder("sub");
	Make_File("sub/Out.bgl", "1");
	Make_File("sub/out.bgl", "2");

	platform::Delete_All_Cases("sub/Out.bgl");

	EXPECT_FALSE(Entry_Exists("sub/Out.bgl"));
	EXPECT_TRUE(Entry_Exists("sub/out.bgl"));
}

// What cannot be removed is said, with the system's words for why: here
// the folder lets only its owner change it, and the removal is made as
// nobody. Needs root, to act as another user.
struct Undeletable_Case {
	const char *label;
	mode_t folder_mode;
	// What is left: the entry, or the name asked for where the folder
	// cannot be looked through.
	const char *left;
};

const Undeletable_Case undeletable_cases[] = {
	{"folder_not_writable", 0755, "OUT.bgl"},
	{"folder_not_readable", 0333, "out.bgl"},
};

class Delete_Failure_Test : public Temp_Folder,
			    public ::testing::WithParamInterface<Undeletable_Case> {};

TEST_P(Delete_Failure_Test, Says_What_Is_Left_And_Why)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to remove as another user";
	const Undeletable_Case &row = GetParam();
	Make_File("OUT.bgl", "1");
	ASSERT_EQ(chmod(".", row.folder_mode), 0);
	setfsuid(65534);
	platform::Removal left = platform::Delete_All_Cases("out.bgl");
	setfsuid(0);
	chmod(".", 0755);
	EXPECT_EQ(left.name, row.left);
	EXPECT_EQ(left.reason, std::strerror(EACCES));
	EXPECT_TRUE(Entry_Exists("OUT.bgl"));
}

INSTANTIATE_TEST_SUITE_P(Table, Delete_Failure_Test, ::testing::ValuesIn(undeletable_cases),
			 [](const auto &info) { return std::string(info.param.label); });

TEST_F(Delete_All_Cases_Test, Nothing_There_Is_Nothing_Left)
{
	platform::Removal left = platform::Delete_All_Cases("out.bgl");
	EXPECT_FALSE(left.Left());
	EXPECT_EQ(left.name, "");
}

} // namespace
