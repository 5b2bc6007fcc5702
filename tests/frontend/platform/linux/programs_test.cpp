/*
 * Checks how a helper program is looked up through platform::Find_Program and
 * platform::Find_File_Any_Case, and which folders Program_Folders and Path_Folders give to search.
 * Both lookups run from tables: a row's entries are made in the scratch folder, its folders are
 * turned into search paths by From_Root, and the result is compared with what Found_From_Root
 * makes of the row's expected name. The tests of the folder lists change PATH for the whole
 * process, so their fixture puts it back after each one.
 */
#include "helper_programs.h"
#include "platform.h"
#include "temp_folder.h"

#include <climits>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

enum class Kind { executable, plain, folder };

struct Entry {
	// Relative to the scratch folder. The tests make only the folders a and b beforehand, so an
	// entry such as "a/tool" relies on one of those.
	std::string name;
	Kind kind;
};

// Folders and the file found are named from the scratch folder, and handed
// over from the root, as a PATH names them; a folder that begins with '='
// is handed over as it follows, relative to the working folder.
struct Find_Program_Case {
	const char *label;
	std::vector<Entry> entries;
	std::vector<std::string> folders;
	// Empty where the lookup must find nothing.
	std::string expected;
};

// With root "/t", the folders {"", "=a", "b"} become {"", "a", "/t/b"}. The empty entry is tested
// first, since front() may not be called on an empty string.
std::vector<std::string> From_Root(const std::string &root, const std::vector<std::string> &folders)
{
	std::vector<std::string> given;
	for (const std::string &folder : folders)
		given.push_back(folder.empty()		? folder
				: folder.front() == '=' ? folder.substr(1)
							: root + "/" + folder);
	return given;
}

std::string Found_From_Root(const std::string &root, const std::string &expected)
{
	// An empty name must stay empty: with the root put before it, a row that expects nothing could
	// never match.
	return expected.empty() ? expected : root + "/" + expected;
}

// Rows with an empty, "=." or "=a" folder put a real executable where a search of the working
// folder would come upon it, so a lookup that wrongly goes there fails the row.
const Find_Program_Case find_program_cases[] = {
	{"first_of_two", {{"a/tool", Kind::executable}, {"b/tool", Kind::executable}},
	 {"a", "b"}, "a/tool"},
	{"later_folder", {{"b/tool", Kind::executable}}, {"a", "b"}, "b/tool"},
	{"order_is_the_callers", {{"a/tool", Kind::executable}, {"b/tool", Kind::executable}},
	 {"b", "a"}, "b/tool"},
	{"not_executable_skipped", {{"a/tool", Kind::plain}, {"b/tool", Kind::executable}},
	 {"a", "b"}, "b/tool"},
	{"folder_skipped", {{"a/tool", Kind::folder}, {"b/tool", Kind::executable}},
	 {"a", "b"}, "b/tool"},
	{"empty_entry_not_working_folder", {{"tool", Kind::executable}}, {"", "a"}, ""},
	{"working_folder_not_searched", {{"tool", Kind::executable}}, {"a", "b"}, ""},
	{"nowhere", {}, {"a", "b"}, ""},
	{"trailing_slash", {{"a/tool", Kind::executable}}, {"a/"}, "a/tool"},
	// A relative entry would find what anyone who may write in the
	// working folder put there.
	{"dot_entry_skipped", {{"tool", Kind::executable}}, {"=."}, ""},
	{"relative_entry_skipped", {{"a/tool", Kind::executable}}, {"=a"}, ""},
	{"relative_entry_skipped_for_a_later_one",
	 {{"a/tool", Kind::executable}, {"b/tool", Kind::executable}}, {"=a", "b"}, "b/tool"},
};

// The contents do not matter, as nothing here is run; an executable and a plain file differ only
// in their mode, 0755 against 0644.
void Make_Entry(const Entry &entry)
{
	if (entry.kind == Kind::folder)
		Make_Folder(entry.name);
	else
		Make_File(entry.name, "#!/bin/sh\n",
			  entry.kind == Kind::executable ? 0755 : 0644);
}

class Find_Program_Test : public Temp_Folder,
			  public ::testing::WithParamInterface<Find_Program_Case> {};

TEST_P(Find_Program_Test, Finds_First_Executable)
{
	const Find_Program_Case &row = GetParam();
	// Both folders exist in every row, and before the entries that go inside them.
	Make_Folder("a");
	Make_Folder("b");
	for (const Entry &entry : row.entries)
		Make_Entry(entry);
	EXPECT_EQ(platform::Find_Program("tool", From_Root(folder, row.folders)),
		  Found_From_Root(folder, row.expected));
}

// The label becomes part of the test's name, so it must be unique within its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Find_Program_Test, ::testing::ValuesIn(find_program_cases),
			 [](const auto &info) { return std::string(info.param.label); });

// A Windows program comes with whatever case its disk gave its name, and
// needs no execute bit: Wine reads it.
const Find_Program_Case find_any_case_cases[] = {
	{"as_written", {{"a/Scasm.exe", Kind::plain}}, {"a"}, "a/Scasm.exe"},
	{"other_case", {{"a/SCASM.EXE", Kind::plain}}, {"a"}, "a/SCASM.EXE"},
	{"executable_too", {{"a/scasm.exe", Kind::executable}}, {"a"}, "a/scasm.exe"},
	{"as_written_first_in_a_folder",
	 {{"a/SCASM.EXE", Kind::plain}, {"a/Scasm.exe", Kind::plain}, {"a/scasm.EXE", Kind::plain}},
	 {"a"}, "a/Scasm.exe"},
	{"earlier_folder_beats_exact_case",
	 {{"a/SCASM.EXE", Kind::plain}, {"b/Scasm.exe", Kind::plain}}, {"a", "b"}, "a/SCASM.EXE"},
	{"folder_as_written_skipped",
	 {{"a/Scasm.exe", Kind::folder}, {"a/SCASM.EXE", Kind::plain}}, {"a"}, "a/SCASM.EXE"},
	{"folders_only_skipped",
	 {{"a/SCASM.EXE", Kind::folder}, {"b/scasm.exe", Kind::plain}}, {"a", "b"}, "b/scasm.exe"},
	{"empty_entry_not_working_folder", {{"SCASM.EXE", Kind::plain}}, {"", "a"}, ""},
	{"missing_folder_skipped", {{"b/SCASM.EXE", Kind::plain}}, {"none", "b"}, "b/SCASM.EXE"},
	{"nowhere", {{"a/Scasm", Kind::executable}}, {"a", "b"}, ""},
	{"trailing_slash", {{"a/SCASM.EXE", Kind::plain}}, {"a/"}, "a/SCASM.EXE"},
	{"dot_entry_skipped", {{"SCASM.EXE", Kind::plain}}, {"=."}, ""},
	{"relative_entry_skipped_for_a_later_one",
	 {{"a/SCASM.EXE", Kind::plain}, {"b/scasm.exe", Kind::plain}}, {"=a", "b"}, "b/scasm.exe"},
};

// A fixture of its own although the rows have the same type: with a shared one, each table would
// run through both tests.
class Find_Any_Case_Test : public Temp_Folder,
			   public ::testing::WithParamInterface<Find_Program_Case> {};

TEST_P(Find_Any_Case_Test, Finds_First_File_In_Any_Case)
{
	const Find_Program_Case &row = GetParam();
	Make_Folder("a");
	Make_Folder("b");
	for (const Entry &entry : row.entries)
		Make_Entry(entry);
	// The name asked for is the same in every row, and the expected path carries the spelling on
	// disk: asking for "Scasm.exe" where a holds "SCASM.EXE" gives "a/SCASM.EXE".
	EXPECT_EQ(platform::Find_File_Any_Case("Scasm.exe", From_Root(folder, row.folders)),
		  Found_From_Root(folder, row.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, Find_Any_Case_Test, ::testing::ValuesIn(find_any_case_cases),
			 [](const auto &info) { return std::string(info.param.label); });

TEST(Find_Any_Case, Name_With_A_Folder_Is_Not_Looked_Up)
{
	EXPECT_EQ(platform::Find_File_Any_Case("bin/Scasm.exe", {"/"}), "");
}

// Each test sets PATH as it needs and gets the old one back.
class Search_Path_Test : public Temp_Folder {
protected:
	void SetUp() override
	{
		Temp_Folder::SetUp();
		// The value is copied at once, because a later setenv may invalidate the pointer getenv
		// returned.
		if (const char *value = std::getenv("PATH"))
			saved = value;
	}
	void TearDown() override
	{
		if (saved)
			setenv("PATH", saved->c_str(), 1);
		else
			unsetenv("PATH");
		Temp_Folder::TearDown();
	}

private:
	// Holds nothing where PATH was not set, which TearDown restores by unsetting it; a PATH set to
	// "" is put back as "".
	std::optional<std::string> saved;
};

TEST_F(Search_Path_Test, Own_Folder_Then_Path_Without_Empty_Entries)
{
	// Has an empty entry in the middle and one at the end, which a shell would read as the working
	// folder.
	setenv("PATH", "/first::/second:", 1);
	std::vector<std::string> expected = {Own_Folder(), "/first", "/second"};
	EXPECT_EQ(platform::Program_Folders(), expected);
}

TEST_F(Search_Path_Test, Own_Folder_Alone_Without_Path)
{
	unsetenv("PATH");
	std::vector<std::string> expected = {Own_Folder()};
	EXPECT_EQ(platform::Program_Folders(), expected);
}

TEST_F(Search_Path_Test, Path_Alone_Without_Empty_Entries)
{
	setenv("PATH", ":/first::/second:", 1);
	std::vector<std::string> expected = {"/first", "/second"};
	EXPECT_EQ(platform::Path_Folders(), expected);
	// Without PATH the list is empty, rather than holding one empty entry.
	unsetenv("PATH");
	EXPECT_EQ(platform::Path_Folders(), std::vector<std::string>());
}

TEST_F(Search_Path_Test, Program_Beside_Us_Beats_One_On_Path)
{
	Make_Folder("on_path");
	// Made executable, so that it is a real rival; the test also needs a platform_tests in
	// Own_Folder() to be found first.
	Make_File("on_path/platform_tests", "#!/bin/sh\n", 0755);
	setenv("PATH", (folder + "/on_path").c_str(), 1);
	EXPECT_EQ(platform::Find_Program("platform_tests", platform::Program_Folders()),
		  Own_Folder() + "/platform_tests");
}

} // namespace
