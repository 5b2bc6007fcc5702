/*
 * Runs the shared first-line tables on Linux and adds two cases built from its file system: a link
 * to a device that never ends, and a folder opened in place of a file.
 */
#include "../first_line_cases.h"

#include <unistd.h>

namespace {

using first_line::First_Line_Failure_Test;
using first_line::First_Line_Test;
using first_line::kNoLimit;
using first_line::Make;

INSTANTIATE_TEST_SUITE_P(Table, First_Line_Test, ::testing::ValuesIn(first_line::cases),
			 [](const auto &info) { return std::string(info.param.label); });

using first_line::First_Line_Name_Test;

TEST_F(First_Line_Name_Test, A_Log_Without_End_Is_Read_Up_To_The_Limit)
{
	ASSERT_EQ(symlink("/dev/zero", "Scaerror.log"), 0);
	std::string line;
	// The device gives zero bytes and no line end, so only the limit stops this read.
	EXPECT_EQ(first_line::Read_First_Line("Scaerror.log", 1000, line), 0);
	EXPECT_EQ(line, std::string(1000, '\0'));
}

const first_line::Failure_Case failure_cases[] = {
	// A folder opens but cannot be read.
	{"folder", Make::folder, "log.txt", EISDIR},
};

INSTANTIATE_TEST_SUITE_P(Table, First_Line_Failure_Test,
			 ::testing::ValuesIn(Rows_With(first_line::failure_cases, failure_cases)),
			 [](const auto &info) { return std::string(info.param.label); });

} // namespace
