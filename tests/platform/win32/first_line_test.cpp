/*
 * Checks platform::Read_First_Line against real files in the test's working folder. One suite runs
 * a shared table of contents and limits, two tests add a name in another case and a log that
 * another process holds open, and a local table drives the failures. Success means a return of 0
 * and the line replaced; failure means an errno value and the caller's string left as it was.
 */
#include "../first_line_cases.h"
#include "platform.h"
#include "helper_programs.h"
#include "temp_folder.h"

#include <cerrno>
#include <string>

namespace {

constexpr size_t kNoLimit = first_line::kNoLimit;
using First_Line_Case = first_line::Case;

class First_Line_Test : public Temp_Folder,
			public ::testing::WithParamInterface<First_Line_Case> {};

TEST_P(First_Line_Test, Reads_Up_To_Line_End)
{
	const First_Line_Case &row = GetParam();
	Make_File("log.txt", row.bytes);
	// Not empty, so that a read that appends, or that skips the assignment for an empty line,
	// fails the comparison.
	std::string line = "old";
	EXPECT_EQ(platform::Read_First_Line("log.txt", row.limit, line), 0);
	EXPECT_EQ(line, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, First_Line_Test, ::testing::ValuesIn(first_line::cases),
			 [](const auto &info) { return std::string(info.param.label); });

using First_Line_Name_Test = Temp_Folder;

TEST_F(First_Line_Name_Test, Finds_The_File_In_Any_Case)
{
	// A lone carriage return ends the line and is not part of it: "line\r" must come back as
	// "line".
	Make_File("ERRORS.LOG", "line\r");
	std::string line;
	EXPECT_EQ(platform::Read_First_Line("errors.log", kNoLimit, line), 0);
	EXPECT_EQ(line, "line");
}

// The assembler may still hold its log open for writing, sharing it.
TEST_F(First_Line_Name_Test, Reads_A_Log_Its_Writer_Still_Holds)
{
	Make_File("errors.log", "line\r");
	Holder holder;
	ASSERT_EQ(holder.Start("errors.log"), "");
	std::string line;
	EXPECT_EQ(platform::Read_First_Line("errors.log", kNoLimit, line), 0);
	EXPECT_EQ(line, "line");
}

// Counts for the whole process, so nothing else may open or close a handle between two counts that
// are compared.
DWORD Count_Open_Handles()
{
	DWORD count = 0;
	GetProcessHandleCount(GetCurrentProcess(), &count);
	return count;
}

enum class Make { nothing, folder, held_exclusively };

struct Failure_Case {
	const char *label;
	Make make;
	const char *name;
	int expected;
};

const Failure_Case failure_cases[] = {
	{"missing", Make::nothing, "log.txt", ENOENT},
	{"missing_folder", Make::nothing, "nowhere\\log.txt", ENOENT},
	// Windows refuses to open a folder as a file.
	{"folder", Make::folder, "log.txt", EACCES},
	{"held_exclusively", Make::held_exclusively, "log.txt", EACCES},
};

class First_Line_Failure_Test : public Temp_Folder,
				public ::testing::WithParamInterface<Failure_Case> {};

TEST_P(First_Line_Failure_Test, Reports_Errno_Keeps_Line_Closes_File)
{
	const Failure_Case &row = GetParam();
	// Declared outside the branch, so that the file stays held during the read.
	Holder holder;
	if (row.make == Make::folder)
		Make_Folder("log.txt");
	if (row.make == Make::held_exclusively) {
		Make_File("log.txt", "line\r");
		ASSERT_EQ(holder.Start("log.txt", true), "");
	}
	std::string line = "unchanged";
	// Counted after the holder has started, because the process handle it keeps belongs to this
	// process too.
	DWORD before = Count_Open_Handles();
	EXPECT_EQ(platform::Read_First_Line(row.name, kNoLimit, line), row.expected);
	EXPECT_EQ(Count_Open_Handles(), before) << "a handle was left open";
	EXPECT_EQ(line, "unchanged");
}

INSTANTIATE_TEST_SUITE_P(Table, First_Line_Failure_Test, ::testing::ValuesIn(failure_cases),
			 [](const auto &info) { return std::string(info.param.label); });

} // namespace
