#include "platform.h"
#include "temp_folder.h"

#include <windows.h>

#include <string>

namespace {

struct Same_File_Case {
	const char *label;
	std::string path;
	std::string other;
	bool same;
};

// Made in every row: a.mdl, a hard link to it called hard.mdl, a folder Sub
// with b.mdl. Nothing is called new.mdl.
const Same_File_Case same_file_cases[] = {
	{"same_name", "a.mdl", "a.mdl", true},
	{"other_case", "a.mdl", "A.MDL", true},
	{"through_dot_dot", "a.mdl", "Sub\\..\\a.mdl", true},
	{"forward_slash", "Sub\\b.mdl", "sub/B.mdl", true},
	{"hard_link", "a.mdl", "hard.mdl", true},
	{"full_path_and_relative", "a.mdl", "@\\A.mdl", true},
	{"not_yet_written_other_case", "new.mdl", "NEW.MDL", true},
	{"other_file", "a.mdl", "Sub\\b.mdl", false},
	{"missing_and_existing", "new.mdl", "a.mdl", false},
	{"beyond_ascii_case", "\u00e4rger.mdl", "\u00c4RGER.MDL", true},
	// In the root of the folder's drive, which keeps its separator
	// however the drive is spelled.
	{"not_yet_written_in_a_drive_root", "{root}\\pemberlin-none.mdl",
	 "\\\\?\\{root}\\pemberlin-none.mdl", true},
	{"two_not_yet_written_in_a_drive_root", "{root}\\pemberlin-none.mdl",
	 "\\\\?\\{root}\\pemberlin-other.mdl", false},
};

class Same_File_Test : public Temp_Folder,
		       public ::testing::WithParamInterface<Same_File_Case> {};

// "@" opening a path stands for the folder; "{root}" for its drive.
std::string In_Folder(const std::string &folder, std::string path)
{
	if (path.rfind("@\\", 0) == 0)
		return folder + path.substr(1);
	for (size_t at; (at = path.find("{root}")) != std::string::npos;)
		path.replace(at, 6, folder.substr(0, 2));
	return path;
}

TEST_P(Same_File_Test, Tells_Same_File)
{
	const Same_File_Case &row = GetParam();
	Make_File("a.mdl", "a");
	ASSERT_TRUE(CreateHardLinkW(L"hard.mdl", L"a.mdl", nullptr)) << GetLastError();
	Make_Folder("Sub");
	Make_File("Sub\\b.mdl", "b");
	std::string path = In_Folder(folder, row.path);
	std::string other = In_Folder(folder, row.other);
	EXPECT_EQ(platform::Same_File(path, other), row.same);
	EXPECT_EQ(platform::Same_File(other, path), row.same);
}

INSTANTIATE_TEST_SUITE_P(Table, Same_File_Test, ::testing::ValuesIn(same_file_cases),
			 [](const auto &info) { return std::string(info.param.label); });

// The template held open by another program as it reads or writes it: the
// converter reads it sharing everything, so only a holder that shares no
// reading keeps it out, and the check says so in Windows' words.
struct Held_Template_Case {
	const char *label;
	DWORD access;
	DWORD share;
	platform::Template_State state;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

const Held_Template_Case held_template_cases[] = {
	{"written_sharing_reading_and_writing", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
	 platform::Template_State::usable},
	{"written_sharing_everything", GENERIC_WRITE, kShareAll, platform::Template_State::usable},
	{"written_sharing_reading", GENERIC_WRITE, FILE_SHARE_READ,
	 platform::Template_State::usable},
	{"read_sharing_reading", GENERIC_READ, FILE_SHARE_READ, platform::Template_State::usable},
	// Opened to be renamed or deleted, as an editor saving it may hold it.
	{"held_for_deleting_sharing_everything", DELETE, kShareAll,
	 platform::Template_State::usable},
	{"read_sharing_nothing", GENERIC_READ, 0, platform::Template_State::unreadable},
	{"written_sharing_writing", GENERIC_WRITE, FILE_SHARE_WRITE,
	 platform::Template_State::unreadable},
};

class Held_Template_Test : public Temp_Folder,
			   public ::testing::WithParamInterface<Held_Template_Case> {};

TEST_P(Held_Template_Test, Is_Usable_Unless_Its_Reading_Is_Shut_Out)
{
	const Held_Template_Case &row = GetParam();
	Make_File("Data.dat", "template");
	HANDLE holder = CreateFileW(L"Data.dat", row.access, row.share, nullptr, OPEN_EXISTING,
				    FILE_ATTRIBUTE_NORMAL, nullptr);
	ASSERT_NE(holder, INVALID_HANDLE_VALUE) << "Windows error " << GetLastError();
	platform::Template_Check check = platform::Check_Template("Data.dat");
	CloseHandle(holder);
	EXPECT_EQ(check.state, row.state) << check.reason;
	EXPECT_EQ(check.reason, row.state == platform::Template_State::usable
				    ? ""
				    : testing_support::Reason_Of(ERROR_SHARING_VIOLATION));
}

INSTANTIATE_TEST_SUITE_P(Table, Held_Template_Test, ::testing::ValuesIn(held_template_cases),
			 [](const auto &info) { return std::string(info.param.label); });

} // namespace
