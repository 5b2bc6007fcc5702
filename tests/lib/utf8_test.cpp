// Counting UTF-8 characters and finding where one begins, as a message's
// lines and shortened paths are measured: each length of character, alone
// and among others, and a place past the last.
#include "utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Count_Row {
	const char *name;
	std::string text;
	size_t characters;
};

class Count_Characters_Test : public testing::TestWithParam<Count_Row> {};

TEST_P(Count_Characters_Test, CountsEachCharacterOnce)
{
	EXPECT_EQ(utf8::Count_Characters(GetParam().text), GetParam().characters);
}

std::string Count_Row_Name(const testing::TestParamInfo<Count_Row> &info)
{
	return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Text, Count_Characters_Test,
    testing::Values(Count_Row{"empty", "", 0}, Count_Row{"ascii", "abc", 3},
		    Count_Row{"two_bytes", "\xc3\xa9", 1},
		    Count_Row{"three_bytes", "\xe2\x80\xa6", 1},
		    Count_Row{"four_bytes", "\xf0\x9f\x98\x80", 1},
		    Count_Row{"each_length_among_ascii", "a\xc3\xa9" "b\xe2\x80\xa6" "c\xf0\x9f\x98\x80",
			      6},
		    Count_Row{"code_point_form_is_its_characters", "<U+202E>", 8}),
    Count_Row_Name);

struct Start_Row {
	const char *name;
	std::string text;
	size_t n;
	size_t start;
};

class Find_Character_Start_Test : public testing::TestWithParam<Start_Row> {};

TEST_P(Find_Character_Start_Test, GivesWhereTheCharacterAfterNBegins)
{
	EXPECT_EQ(utf8::Find_Character_Start(GetParam().text, GetParam().n), GetParam().start);
}

std::string Start_Row_Name(const testing::TestParamInfo<Start_Row> &info)
{
	return info.param.name;
}

// "a", "é" (two bytes), "…" (three), an emoji (four), "z".
const std::string kMixed = "a\xc3\xa9\xe2\x80\xa6\xf0\x9f\x98\x80z";

INSTANTIATE_TEST_SUITE_P(
    Text, Find_Character_Start_Test,
    testing::Values(Start_Row{"first", kMixed, 0, 0},
		    Start_Row{"after_ascii", kMixed, 1, 1},
		    Start_Row{"after_two_bytes", kMixed, 2, 3},
		    Start_Row{"after_three_bytes", kMixed, 3, 6},
		    Start_Row{"after_four_bytes", kMixed, 4, 10},
		    Start_Row{"after_the_last", kMixed, 5, 11},
		    Start_Row{"far_past_the_last", kMixed, 40, 11},
		    Start_Row{"empty", "", 0, 0}),
    Start_Row_Name);

} // namespace
