// The first-line rules, the same on every system, and the tests that read
// them: one table and one test for both sides of the layer, each side adding
// its own rows. The side's helper_programs.h says what this process holds
// open and holds a file from another process.
#pragma once

#include "helper_programs.h"
#include "platform.h"
#include "shared_rows.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

namespace first_line {

using namespace std::string_literals;

inline constexpr size_t kNoLimit = 1 << 20;

// The first line alone, the status line's share of a read: `line` is left
// as it was where nothing was read.
inline int Read_First_Line(const std::string &name, size_t limit, std::string &line)
{
	std::vector<std::string> lines;
	int err = platform::Read_First_Lines(name, limit, 1, lines);
	if (!lines.empty())
		line = lines.front();
	return err;
}

struct Case {
	const char *label;
	std::string bytes;
	std::string expected;
	size_t limit = kNoLimit;
};

inline const Case cases[] = {
	{"crlf_ends_line", "abc\r\ndef", "abc"},
	{"line_feed_kept", "a\nb\rc", "a\nb"},
	{"empty_file", "", ""},
	{"empty_first_line", "\rabc\r", ""},
	{"ctrl_z_ends_file", "ab\x1a cd\r", "ab"},
	{"zero_byte_kept", "a\0b\r"s, "a\0b"s},
	{"no_carriage_return", "abc\ndef\n", "abc\ndef\n"},
	// Longer than any one read, with the end in a later block.
	{"long_line", std::string(100000, 'x') + "\rrest", std::string(100000, 'x')},
	{"long_without_end", std::string(100000, 'y'), std::string(100000, 'y')},
	// Reading stops at the limit, in a later block or within the first.
	{"cut_at_limit", std::string(100000, 'z') + "\r", std::string(70000, 'z'), 70000},
	{"line_end_beyond_limit", "abcd\r", "abc", 3},
	{"line_end_at_limit", "abc\r", "abc", 4},
};

class First_Line_Test : public Temp_Folder, public ::testing::WithParamInterface<Case> {};

TEST_P(First_Line_Test, Reads_Up_To_Line_End)
{
	const Case &row = GetParam();
	Make_File("log.txt", row.bytes);
	std::string line = "old";
	std::vector<std::string> before = Open_Handles();
	EXPECT_EQ(first_line::Read_First_Line("log.txt", row.limit, line), 0);
	EXPECT_EQ(line, row.expected);
	EXPECT_EQ(Open_Handles(), before) << "a handle was left open";
}

using First_Line_Name_Test = Temp_Folder;

TEST_F(First_Line_Name_Test, Finds_The_File_In_Any_Case)
{
	Make_File("ERRORS.LOG", "line\r");
	std::string line;
	EXPECT_EQ(first_line::Read_First_Line("errors.log", kNoLimit, line), 0);
	EXPECT_EQ(line, "line");
}

// What stands in the log's place, where a row's open fails.
enum class Make { nothing, folder, held_exclusively };

struct Failure_Case {
	const char *label;
	Make make;
	const char *name;
	int expected;
};

inline const Failure_Case failure_cases[] = {
	{"missing", Make::nothing, "log.txt", ENOENT},
};

class First_Line_Failure_Test : public Temp_Folder,
				public ::testing::WithParamInterface<Failure_Case> {};

TEST_P(First_Line_Failure_Test, Reports_Errno_Keeps_Line_Closes_File)
{
	const Failure_Case &row = GetParam();
	Holder holder;
	if (row.make == Make::folder)
		Make_Folder("log.txt");
	if (row.make == Make::held_exclusively) {
		Make_File("log.txt", "line\r");
		ASSERT_EQ(holder.Start("log.txt", true), "");
	}
	std::string line = "unchanged";
	std::vector<std::string> before = Open_Handles();
	EXPECT_EQ(first_line::Read_First_Line(row.name, kNoLimit, line), row.expected);
	EXPECT_EQ(Open_Handles(), before) << "a handle was left open";
	EXPECT_EQ(line, "unchanged");
}

} // namespace first_line
