/*
 * Checks in real folders how names are matched without regard to case. Find_Name gives the
 * spelling found on disk, or the query itself where nothing fits, and Delete_All_Cases removes the
 * variants of a name but leaves folders. Both need a file system that keeps names differing only
 * in case apart, and both take a name with a slash exactly as spelled.
 */
#include "platform.h"
#include "temp_folder.h"

#include <unistd.h>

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

// Upper and lower case differ by 0x20: 'A' is 0x41, 'a' 0x61. So do '@' (0x40) and '`' (0x60),
// which a fold that merely flips that bit would wrongly match.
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
	// Folders come first, because a row may put a file inside one, as "sub/Test.bgl" does.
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
	// Only the link may go: "target", which it leads to, is checked below as kept.
	ASSERT_EQ(symlink("target", "oUT.BGL"), 0);
	// A link leading nowhere is still a file of that name.
	ASSERT_EQ(symlink("no-such-target", "OuT.bgl"), 0);
	Make_Folder("OuT.bGl");
	Make_File("out.bgl.bak", "kept");
	Make_File("other.bgl", "kept");

	// This spelling matches none of the entries exactly, so each removal depends on the folding.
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
	// Differs from the deleted name by the case of one letter, so folding after a slash would show
	// here.
	EXPECT_TRUE(Entry_Exists("sub/out.bgl"));
}

} // namespace
