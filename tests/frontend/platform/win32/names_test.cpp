/*
 * Checks how the platform layer finds and deletes files on Windows, where names match in any case.
 * Two tables drive the tests: each row makes its entries in a scratch folder, calls Find_Name or
 * Delete_All_Cases with another spelling, then looks at the files themselves and not at the
 * spelling returned. A name that matches nothing must come back as it was written.
 */
#include "platform.h"
#include "temp_folder.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

struct Find_Name_Case {
	const char *label;
	std::vector<std::string> folders;
	std::string file;
	std::string query;
};

// Windows matches the case itself: whatever Find_Name gives must open the
// one file there is.
const Find_Name_Case find_name_cases[] = {
	{"exact", {}, "Test.bgl", "Test.bgl"},
	{"other_case", {}, "Test.bgl", "tEST.BGL"},
	{"with_slash", {"Sub"}, "Sub/Test.bgl", "sub/test.bgl"},
	{"with_backslash", {"Sub"}, "Sub\\Test.bgl", "SUB\\TEST.BGL"},
	{"dot_slash", {}, "Test.bgl", "./test.bgl"},
	{"beyond_ascii", {}, "\u00c4rger.bgl", "\u00e4RGER.BGL"},
};

class Find_Name_Test : public Temp_Folder,
		       public ::testing::WithParamInterface<Find_Name_Case> {};

TEST_P(Find_Name_Test, Names_The_File_In_Any_Case)
{
	const Find_Name_Case &row = GetParam();
	for (const std::string &name : row.folders)
		Make_Folder(name);
	// The folders come first, since a row such as with_slash puts its file inside one.
	Make_File(row.file, "the file");
	std::string found = platform::Find_Name(row.query);
	// Reading through the name found shows that it opens the right file, whichever case it is
	// spelled in.
	EXPECT_EQ(testing_support::Read_Text(testing_support::Utf8_Path(found)), "the file");
}

INSTANTIATE_TEST_SUITE_P(Table, Find_Name_Test, ::testing::ValuesIn(find_name_cases),
			 [](const auto &info) { return std::string(info.param.label); });

using Find_Name_Missing_Test = Temp_Folder;

TEST_F(Find_Name_Missing_Test, Missing_Name_As_Written)
{
	// Another file is there, so the name is given back because nothing matches it, not because the
	// folder is empty.
	Make_File("Test.bgl", "x");
	EXPECT_EQ(platform::Find_Name("Other.bgl"), "Other.bgl");
}

enum class Kind { file, read_only, folder };

struct Entry {
	std::string name;
	Kind kind;
};

// After the call no name in gone may exist and each in kept must. A name in gone need not have
// been made: the missing row expects success for a file that never was there.
struct Delete_Case {
	const char *label;
	std::vector<Entry> entries;
	std::string query;
	std::vector<std::string> gone;
	std::vector<std::string> kept;
};

// Entries that must stay in every row: names that merely begin alike.
const std::vector<std::string> bystanders = {"out.bgl.bak", "other.bgl", "sub"};

const Delete_Case delete_cases[] = {
	{"other_case", {{"Out.BGL", Kind::file}}, "out.BGL", {"out.bgl"}, {}},
	// POSIX removes such a file too; a stale one must not pass for new.
	{"read_only", {{"OUT.bgl", Kind::read_only}}, "out.bgl", {"out.bgl"}, {}},
	{"folder_kept", {{"OuT.bGl", Kind::folder}}, "out.bgl", {}, {"out.bgl"}},
	{"missing", {}, "out.bgl", {"out.bgl"}, {}},
	// Gone already, with the folder it was in.
	{"folder_missing", {}, "none\\out.bgl", {"none\\out.bgl"}, {}},
	{"with_slash",
	 {{"sub/Out.bgl", Kind::file}, {"out.bgl", Kind::file}},
	 "sub/OUT.BGL", {"sub/out.bgl"}, {"out.bgl"}},
	{"with_backslash",
	 {{"sub\\Out.bgl", Kind::file}, {"out.bgl", Kind::file}},
	 "SUB\\out.bgl", {"sub\\out.bgl"}, {"out.bgl"}},
	{"beyond_ascii", {{"\u00c4rger.bgl", Kind::file}}, "\u00e4rger.bgl", {"\u00e4rger.bgl"}, {}},
};

// A read_only entry is an ordinary file with the attribute set, which makes Windows refuse a plain
// delete.
void Make_Entry(const Entry &entry)
{
	if (entry.kind == Kind::folder)
		Make_Folder(entry.name);
	else
		Make_File(entry.name, "x",
			  entry.kind == Kind::read_only ? FILE_ATTRIBUTE_READONLY : 0);
}

class Delete_All_Cases_Test : public Temp_Folder,
			      public ::testing::WithParamInterface<Delete_Case> {};

TEST_P(Delete_All_Cases_Test, Removes_The_File_Windows_Matches)
{
	const Delete_Case &row = GetParam();
	// These three are the bystanders looked for at the end. The folder must be there before the
	// row's entries, as with_slash makes its file in it.
	Make_Folder("sub");
	Make_File("out.bgl.bak", "kept");
	Make_File("other.bgl", "kept");
	for (const Entry &entry : row.entries)
		Make_Entry(entry);

	platform::Removal left = platform::Delete_All_Cases(row.query);

	// Nothing here is left for a reason but that it is gone already, or a
	// folder.
	EXPECT_FALSE(left.Left()) << left.name << ": " << left.reason;
	for (const std::string &gone : row.gone)
		EXPECT_FALSE(Entry_Exists(gone)) << gone;
	// In with_slash the file of the same name in the working folder must outlive the one deleted
	// from sub.
	for (const std::string &kept : row.kept)
		EXPECT_TRUE(Entry_Exists(kept)) << kept;
	for (const std::string &kept : bystanders)
		EXPECT_TRUE(Entry_Exists(kept)) << kept;
}

INSTANTIATE_TEST_SUITE_P(Table, Delete_All_Cases_Test, ::testing::ValuesIn(delete_cases),
			 [](const auto &info) { return std::string(info.param.label); });

} // namespace
