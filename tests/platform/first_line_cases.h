// The first-line rules, the same on every system: one table for the tests
// of both sides of the layer.
#pragma once

#include <cstddef>
#include <string>

namespace first_line {

using namespace std::string_literals;

inline constexpr size_t kNoLimit = 1 << 20;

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

} // namespace first_line
