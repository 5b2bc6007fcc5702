#include "../first_line_cases.h"

namespace {

using first_line::First_Line_Failure_Test;
using first_line::First_Line_Test;
using first_line::kNoLimit;
using first_line::Make;

INSTANTIATE_TEST_SUITE_P(Table, First_Line_Test, ::testing::ValuesIn(first_line::cases),
			 [](const auto &info) { return std::string(info.param.label); });

using first_line::First_Line_Name_Test;

// The assembler may still hold its log open for writing, sharing it.
TEST_F(First_Line_Name_Test, Reads_A_Log_Its_Writer_Still_Holds)
{
	Make_File("errors.log", "line\r");
	Holder holder;
	ASSERT_EQ(holder.Start("errors.log"), "");
	std::string line;
	EXPECT_EQ(first_line::Read_First_Line("errors.log", kNoLimit, line), 0);
	EXPECT_EQ(line, "line");
}

const first_line::Failure_Case failure_cases[] = {
	{"missing_folder", Make::nothing, "nowhere\\log.txt", ENOENT},
	// Windows refuses to open a folder as a file.
	{"folder", Make::folder, "log.txt", EACCES},
	{"held_exclusively", Make::held_exclusively, "log.txt", EACCES},
};

INSTANTIATE_TEST_SUITE_P(Table, First_Line_Failure_Test,
			 ::testing::ValuesIn(Rows_With(first_line::failure_cases, failure_cases)),
			 [](const auto &info) { return std::string(info.param.label); });

} // namespace
