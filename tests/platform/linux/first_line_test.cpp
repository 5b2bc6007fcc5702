/*
 * Checks what platform::Read_First_Line returns, what it stores and whether it leaves a descriptor
 * open. Two tables, one of readable contents and one of failures, drive tests that count
 * descriptors before and after the call. Two plain tests cover a name in another case and a file
 * without end.
 */
#include "../first_line_cases.h"
#include "platform.h"
#include "temp_folder.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace {

// The iterator's own descriptor is listed too, so a count means something only against another
// taken the same way.
size_t Count_Open_Descriptors()
{
	size_t count = 0;
	for ([[maybe_unused]] const auto &entry :
	     std::filesystem::directory_iterator("/proc/self/fd"))
		++count;
	return count;
}

constexpr size_t kNoLimit = first_line::kNoLimit;
using First_Line_Case = first_line::Case;

class First_Line_Test : public Temp_Folder,
			public ::testing::WithParamInterface<First_Line_Case> {};

TEST_P(First_Line_Test, Reads_Up_To_Line_End)
{
	const First_Line_Case &row = GetParam();
	Make_File("log.txt", row.bytes);
	// Not empty, so text left over from before the call fails the comparison.
	std::string line = "old";
	size_t before = Count_Open_Descriptors();
	EXPECT_EQ(platform::Read_First_Line("log.txt", row.limit, line), 0);
	EXPECT_EQ(line, row.expected);
	EXPECT_EQ(Count_Open_Descriptors(), before) << "a descriptor was left open";
}

INSTANTIATE_TEST_SUITE_P(Table, First_Line_Test, ::testing::ValuesIn(first_line::cases),
			 [](const auto &info) { return std::string(info.param.label); });

using First_Line_Name_Test = Temp_Folder;

TEST_F(First_Line_Name_Test, Finds_The_File_In_Any_Case)
{
	// A carriage return alone ends the line and is not part of it.
	Make_File("ERRORS.LOG", "line\r");
	std::string line;
	EXPECT_EQ(platform::Read_First_Line("errors.log", kNoLimit, line), 0);
	EXPECT_EQ(line, "line");
}

TEST_F(First_Line_Name_Test, A_Log_Without_End_Is_Read_Up_To_The_Limit)
{
	// This gives zero bytes for ever, so only the limit of 1000 can end the read.
	ASSERT_EQ(symlink("/dev/zero", "Scaerror.log"), 0);
	std::string line;
	EXPECT_EQ(platform::Read_First_Line("Scaerror.log", 1000, line), 0);
	EXPECT_EQ(line, std::string(1000, '\0'));
}

struct Failure_Case {
	const char *label;
	bool make_folder; // a folder opens but cannot be read
	int expected;
};

// The folder row fails after the open, so it can show a descriptor left behind.
const Failure_Case failure_cases[] = {
	{"missing", false, ENOENT},
	{"folder", true, EISDIR},
};

class First_Line_Failure_Test : public Temp_Folder,
				public ::testing::WithParamInterface<Failure_Case> {};

TEST_P(First_Line_Failure_Test, Reports_Errno_Keeps_Line_Closes_File)
{
	const Failure_Case &row = GetParam();
	if (row.make_folder)
		Make_Folder("log.txt");
	std::string line = "unchanged";
	size_t before = Count_Open_Descriptors();
	EXPECT_EQ(platform::Read_First_Line("log.txt", kNoLimit, line), row.expected);
	EXPECT_EQ(Count_Open_Descriptors(), before) << "a descriptor was left open";
	EXPECT_EQ(line, "unchanged");
}

INSTANTIATE_TEST_SUITE_P(Table, First_Line_Failure_Test, ::testing::ValuesIn(failure_cases),
			 [](const auto &info) { return std::string(info.param.label); });

} // namespace
