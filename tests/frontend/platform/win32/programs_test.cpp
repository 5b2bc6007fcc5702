#include "platform.h"
#include "files.h"
#include "helper_programs.h"
#include "temp_folder.h"

#include <optional>
#include <string>
#include <vector>

namespace {

enum class Kind { file, folder };

struct Entry {
	std::string name;
	Kind kind;
};

// Folders and the program found are named from the scratch folder, and
// handed over from the drive's root, as a PATH names them; a folder that
// begins with '=' is handed over as it follows, relative to the working
// folder, one that begins with '~' from the root of the working drive,
// with no drive letter, and one that begins with '^' after the working
// drive's letter, relative to that drive's working folder ("C:a").
struct Find_Program_Case {
	const char *label;
	std::vector<Entry> entries;
	std::vector<std::string> folders;
	std::string name;
	std::string expected;
};

const Find_Program_Case find_program_cases[] = {
	{"first_of_two", {{"a/tool.exe", Kind::file}, {"b/tool.exe", Kind::file}},
	 {"a", "b"}, "tool", "a\\tool.exe"},
	{"later_folder", {{"b/tool.exe", Kind::file}}, {"a", "b"}, "tool", "b\\tool.exe"},
	{"order_is_the_callers", {{"a/tool.exe", Kind::file}, {"b/tool.exe", Kind::file}},
	 {"b", "a"}, "tool", "b\\tool.exe"},
	{"folder_skipped", {{"a/tool.exe", Kind::folder}, {"b/tool.exe", Kind::file}},
	 {"a", "b"}, "tool", "b\\tool.exe"},
	// Only ".exe" is added: Windows starts nothing else by that name.
	{"without_exe_skipped", {{"a/tool", Kind::file}, {"b/tool.exe", Kind::file}},
	 {"a", "b"}, "tool", "b\\tool.exe"},
	{"name_with_extension_kept", {{"a/tool.exe", Kind::file}}, {"a"}, "tool.exe",
	 "a\\tool.exe"},
	{"other_case", {{"a/TOOL.EXE", Kind::file}}, {"a"}, "Tool", "a\\Tool.exe"},
	{"empty_entry_not_working_folder", {{"tool.exe", Kind::file}}, {"", "a"}, "tool", ""},
	{"working_folder_not_searched", {{"tool.exe", Kind::file}}, {"a", "b"}, "tool", ""},
	{"nowhere", {}, {"a", "b"}, "tool", ""},
	{"trailing_backslash", {{"a/tool.exe", Kind::file}}, {"a\\"}, "tool", "a\\tool.exe"},
	{"trailing_slash", {{"a/tool.exe", Kind::file}}, {"a/"}, "tool", "a/tool.exe"},
	{"name_with_folder_never_looked_up", {{"a/b/tool.exe", Kind::file}}, {"a"}, "b\\tool", ""},
	{"beyond_ascii", {{"\u00e4/t\u00f6\u00f6l.exe", Kind::file}}, {"\u00e4"}, "t\u00f6\u00f6l",
	 "\u00e4\\t\u00f6\u00f6l.exe"},
	// A relative entry would find what anyone who may write in the
	// working folder put there.
	{"relative_entry_skipped", {{"a/tool.exe", Kind::file}}, {"=a"}, "tool", ""},
	{"dot_entry_skipped", {{"tool.exe", Kind::file}}, {"=."}, "tool", ""},
	{"rooted_without_a_drive_skipped", {{"a/tool.exe", Kind::file}}, {"~a"}, "tool", ""},
	{"drive_without_a_root_skipped", {{"a/tool.exe", Kind::file}}, {"^a"}, "tool", ""},
	{"relative_entry_skipped_for_a_later_one",
	 {{"a/tool.exe", Kind::file}, {"b/tool.exe", Kind::file}}, {"=a", "b"}, "tool",
	 "b\\tool.exe"},
};

std::vector<std::string> From_Root(const std::string &root, const std::vector<std::string> &folders)
{
	std::vector<std::string> given;
	for (const std::string &folder : folders)
		given.push_back(folder.empty()		? folder
				: folder.front() == '=' ? folder.substr(1)
				: folder.front() == '~' ? root.substr(2) + "\\" + folder.substr(1)
				: folder.front() == '^' ? root.substr(0, 2) + folder.substr(1)
							: root + "\\" + folder);
	return given;
}

void Make_Entry(const Entry &entry)
{
	if (entry.kind == Kind::folder)
		Make_Folder(entry.name);
	else
		Make_File(entry.name, "MZ");
}

class Find_Program_Test : public Temp_Folder,
			  public ::testing::WithParamInterface<Find_Program_Case> {};

TEST_P(Find_Program_Test, Finds_First_Program)
{
	const Find_Program_Case &row = GetParam();
	Make_Folder("a");
	Make_Folder("a/b");
	Make_Folder("b");
	Make_Folder("\u00e4");
	for (const Entry &entry : row.entries)
		Make_Entry(entry);
	EXPECT_EQ(platform::Find_Program(row.name, From_Root(folder, row.folders)),
		  row.expected.empty() ? row.expected : folder + "\\" + row.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Find_Program_Test, ::testing::ValuesIn(find_program_cases),
			 [](const auto &info) { return std::string(info.param.label); });

// Each test sets PATH as it needs and gets the old one back.
class Search_Path_Test : public Temp_Folder {
protected:
	void SetUp() override
	{
		Temp_Folder::SetUp();
		DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
		if (size > 0) {
			std::wstring value(size, L'\0');
			value.resize(GetEnvironmentVariableW(L"PATH", value.data(), size));
			saved = value;
		}
	}
	void TearDown() override
	{
		SetEnvironmentVariableW(L"PATH", saved ? saved->c_str() : nullptr);
		Temp_Folder::TearDown();
	}

	static void Set_Path(const std::string &value)
	{
		SetEnvironmentVariableW(L"PATH", files::Wide(value).c_str());
	}

private:
	std::optional<std::wstring> saved;
};

TEST_F(Search_Path_Test, Own_Folder_Working_Folder_Then_Path_Without_Empty_Entries)
{
	Set_Path("C:\\first;;\"C:\\with;semicolon\";C:\\second;");
	std::vector<std::string> expected = {Own_Folder(), folder, "C:\\first",
					     "C:\\with;semicolon", "C:\\second"};
	EXPECT_EQ(platform::Program_Folders(), expected);
}

TEST_F(Search_Path_Test, Own_Folder_And_Working_Folder_Alone_Without_Path)
{
	SetEnvironmentVariableW(L"PATH", nullptr);
	std::vector<std::string> expected = {Own_Folder(), folder};
	EXPECT_EQ(platform::Program_Folders(), expected);
}

TEST_F(Search_Path_Test, Program_Beside_Us_Beats_Working_Folder_And_Path)
{
	Make_Folder("on_path");
	Make_File("on_path/platform_tests.exe", "MZ");
	Make_File("platform_tests.exe", "MZ");
	Set_Path(folder + "\\on_path");
	EXPECT_EQ(platform::Find_Program("platform_tests", platform::Program_Folders()),
		  Own_Folder() + "\\platform_tests.exe");
}

// Users keep their assembler in their project folder.
TEST_F(Search_Path_Test, Working_Folder_Beats_Path)
{
	Make_Folder("on_path");
	Make_File("on_path/tool.exe", "MZ");
	Make_File("tool.exe", "MZ");
	Set_Path(folder + "\\on_path");
	EXPECT_EQ(platform::Find_Program("tool", platform::Program_Folders()),
		  folder + "\\tool.exe");
}

TEST_F(Search_Path_Test, Path_When_Nowhere_Else)
{
	Make_Folder("on_path");
	Make_File("on_path/tool.exe", "MZ");
	Set_Path("C:\\nowhere;" + folder + "\\on_path");
	EXPECT_EQ(platform::Find_Program("tool", platform::Program_Folders()),
		  folder + "\\on_path\\tool.exe");
}

} // namespace
