// How outside text is shown and where it may be cut: Printable's byte
// classes, one row each at its edges and one past them, and the cuts of
// raw bytes (Whole_Characters_Before, Whole_Characters_From) and of shown
// text (Whole_Pieces_Before, Whole_Pieces_From, Within_Units) at a limit
// and one past it. Every expected value is written out as bytes.
#include "printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// One table row that feeds two tests: text must come out as shown, and shown must come out as
// itself. A new row therefore has to satisfy both, so its shown side may hold nothing that
// Printable would still rewrite.
struct Shown_Row {
	// Becomes the last part of the test's name, so it must be unique within its table and use only
	// letters, digits and underscores; GoogleTest refuses to register it otherwise.
	const char *name;
	// A std::string so that it can hold a zero byte. Such a row needs the s suffix: "a\0b"s is
	// three bytes, while the plain literal would stop after the "a".
	std::string text;
	std::string shown;
};

// Carries no state of its own. It ties the tables to the tests, so each test written against it
// runs for every row of every table instantiated below.
class Printable_Test : public testing::TestWithParam<Shown_Row> {};

TEST_P(Printable_Test, ShowsEachByteClassAsPromised)
{
	// Compares whole strings byte for byte, so a dropped or added byte fails as surely as a wrong
	// form.
	EXPECT_EQ(Printable(GetParam().text), GetParam().shown);
}

// What is shown once is shown the same again.
TEST_P(Printable_Test, ShownTextComesBackUnchanged)
{
	// Feeds the expected text back in, not the result of a first call, so this holds or fails
	// apart from the test above. It works because the forms are plain ASCII: "M-^[2J" has no
	// control left in it. Tabs, line feeds and U+FFFD must pass through as they are.
	EXPECT_EQ(Printable(GetParam().shown), GetParam().shown);
}

// Plain text, line ends and the controls: cat -v's forms.
const Shown_Row kControls[] = {
    {"plain_ascii", "Scasm: 4 bytes, no errors", "Scasm: 4 bytes, no errors"},
    {"printable_ascii_edges", " ~", " ~"},
    {"empty", "", ""},
    {"tab", "a\tb", "a\tb"},
    {"line_feed", "a\nb", "a\nb"},
    {"carriage_return_and_line_feed", "a\r\nb", "a\nb"},
    {"lone_carriage_return", "a\rb", "a^Mb"},
    {"carriage_return_at_the_end", "a\r", "a^M"},
    {"carriage_returns_before_one_line_feed", "a\r\r\n", "a^M\n"},
    {"zero_byte", "a\0b"s, "a^@b"},
    {"c0_after_the_zero_byte", "\x01", "^A"},
    {"escape", "\x1b[2J", "^[[2J"},
    {"c0_last", "\x1f", "^_"},
    {"del", "\x7f", "^?"},
    {"c1_first", "\xc2\x80", "M-^@"},
    {"c1_csi", "\xc2\x9b" "2J", "M-^[2J"},
    {"c1_last", "\xc2\x9f", "M-^_"},
    {"no_break_space_past_c1", "\xc2\xa0", "\xc2\xa0"},
};

// Valid UTF-8 at the edges of each length, and what is not UTF-8: one
// U+FFFD for each maximal piece that could begin a character.
const Shown_Row kEncodings[] = {
    {"two_bytes_last", "\xdf\xbf", "\xdf\xbf"},
    {"three_bytes_first", "\xe0\xa0\x80", "\xe0\xa0\x80"},
    {"three_bytes_before_the_surrogates", "\xed\x9f\xbf", "\xed\x9f\xbf"},
    {"three_bytes_after_the_surrogates", "\xee\x80\x80", "\xee\x80\x80"},
    {"three_bytes_last", "\xef\xbf\xbf", "\xef\xbf\xbf"},
    {"four_bytes_first", "\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},
    {"four_bytes_last", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    {"lone_continuation", "a\x80" "b", "a\xef\xbf\xbd" "b"},
    {"overlong_lead_c0", "\xc0\x80", "\xef\xbf\xbd\xef\xbf\xbd"},
    {"overlong_lead_c1", "\xc1\xbf", "\xef\xbf\xbd\xef\xbf\xbd"},
    {"overlong_three_bytes", "\xe0\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"overlong_three_bytes_last", "\xe0\x9f\xbf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"overlong_four_bytes", "\xf0\x8f\xbf\xbf",
     "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"surrogate_first", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"surrogate_last", "\xed\xbf\xbf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"past_u_10ffff", "\xf4\x90\x80\x80",
     "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"lead_f5", "\xf5\x80\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"leads_f8_to_ff", "\xf8\xfc\xfe\xff",
     "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"two_bytes_cut_at_the_end", "a\xc3", "a\xef\xbf\xbd"},
    {"three_bytes_cut_at_the_end", "a\xe2\x80", "a\xef\xbf\xbd"},
    {"four_bytes_cut_at_the_end", "a\xf0\x9f\x98", "a\xef\xbf\xbd"},
    {"cut_before_more_text", "\xe6\xbc" "b", "\xef\xbf\xbd" "b"},
};

// The format characters, each range whole and the character before and
// after it, which is text.
const Shown_Row kFormatCharacters[] = {
    {"before_soft_hyphen", "\u00ac", "\u00ac"},
    {"soft_hyphen", "sam\u00adple", "sam<U+00AD>ple"},
    {"after_soft_hyphen", "\u00ae", "\u00ae"},
    {"before_arabic_letter_mark", "\u061b", "\u061b"},
    {"arabic_letter_mark", "\u061c", "<U+061C>"},
    {"after_arabic_letter_mark", "\u061d", "\u061d"},
    {"before_mongolian_vowel_separator", "\u180d", "\u180d"},
    {"mongolian_vowel_separator", "\u180e", "<U+180E>"},
    {"after_mongolian_vowel_separator", "\u180f", "\u180f"},
    {"before_zero_width_space", "\u200a", "\u200a"},
    {"zero_widths_and_marks", "\u200b\u200c\u200d\u200e\u200f",
     "<U+200B><U+200C><U+200D><U+200E><U+200F>"},
    {"after_right_to_left_mark", "\u2010", "\u2010"},
    {"before_line_separator", "\u2027", "\u2027"},
    {"separators_embeddings_overrides", "\u2028\u2029\u202a\u202b\u202c\u202d\u202e",
     "<U+2028><U+2029><U+202A><U+202B><U+202C><U+202D><U+202E>"},
    {"after_right_to_left_override", "\u202f", "\u202f"},
    {"before_word_joiner", "\u205f", "\u205f"},
    {"joiner_operators_isolates_shaping",
     "\u2060\u2061\u2062\u2063\u2064\u2065\u2066\u2067\u2068\u2069\u206a\u206b\u206c\u206d"
     "\u206e\u206f",
     "<U+2060><U+2061><U+2062><U+2063><U+2064><U+2065><U+2066><U+2067><U+2068><U+2069>"
     "<U+206A><U+206B><U+206C><U+206D><U+206E><U+206F>"},
    {"after_the_shaping_controls", "\u2070", "\u2070"},
    {"before_byte_order_mark", "\ufefe", "\ufefe"},
    {"byte_order_mark", "\ufeffScasm", "<U+FEFF>Scasm"},
    {"after_byte_order_mark", "\uff00", "\uff00"},
    {"before_interlinear_annotation", "\ufff8", "\ufff8"},
    {"interlinear_annotation", "a\ufff9hidden\ufffab\ufffb", "a<U+FFF9>hidden<U+FFFA>b<U+FFFB>"},
    {"after_interlinear_annotation", "\ufffc", "\ufffc"},
    {"before_the_tags", "\U000dffff", "\U000dffff"},
    {"tags_first", "\U000e0000", "<U+E0000>"},
    {"language_tag", "\U000e0001", "<U+E0001>"},
    {"tag_space_and_letter", "\U000e0020\U000e0041", "<U+E0020><U+E0041>"},
    {"cancel_tag_last", "\U000e007f", "<U+E007F>"},
    {"after_the_tags", "\U000e0080", "\U000e0080"},
    // The override that shows "exe.gpj" as "jpg.exe".
    {"override_in_a_name", "cannot open \u202egpj.exe", "cannot open <U+202E>gpj.exe"},
    {"isolate_around_a_name", "file \u2067x.asm\u2069 missing",
     "file <U+2067>x.asm<U+2069> missing"},
    // Joined emoji read as their parts.
    {"emoji_joined", "\U0001f468\u200d\U0001f469", "\U0001f468<U+200D>\U0001f469"},
};

// What stays text: letters, accents, CJK, emoji, selectors, and what reads
// like a shown form.
const Shown_Row kText[] = {
    {"letters_and_accents", "\u00e9t\u00e9 e\u0301 \u00fc\u00df",
     "\u00e9t\u00e9 e\u0301 \u00fc\u00df"},
    {"cjk", "\u6f22\u5b57", "\u6f22\u5b57"},
    {"emoji", "\U0001f600", "\U0001f600"},
    {"emoji_with_a_variation_selector", "\u2764\ufe0f", "\u2764\ufe0f"},
    {"replacement_character", "\ufffd", "\ufffd"},
    {"shown_forms_as_text", "<U+202E> ^[ M-^[", "<U+202E> ^[ M-^["},
};

// Shared by the four Printable tables. GoogleTest calls it once a row and puts the result after
// the test's name, as in Controls/Printable_Test.ShowsEachByteClassAsPromised/tab, so a failure
// names its row instead of a bare index.
std::string Row_Name(const testing::TestParamInfo<Shown_Row> &info)
{
	return info.param.name;
}

// A caret form is the control's byte with bit 0x40 flipped: 0x0D gives 0x4D, "^M", and 0x7F gives
// 0x3F, "^?". For U+0080 to U+009F, 0x80 is taken off first and "M-" put before it: 0x9B leaves
// 0x1B, so "M-^[". A carriage return vanishes only directly before a line feed, so "a\r\r\n" keeps
// the first as "^M".
INSTANTIATE_TEST_SUITE_P(Controls, Printable_Test, testing::ValuesIn(kControls), Row_Name);
// How many U+FFFD come out depends on how far the bytes could still begin a character. E2 80 at
// the end could, so the two give one. E0 80 80 could not, since E0 must be followed by A0 to BF:
// the lead and both continuations are each replaced, giving three.
INSTANTIATE_TEST_SUITE_P(Encodings, Printable_Test, testing::ValuesIn(kEncodings), Row_Name);
// The number in a form is upper-case hex with at least four digits, so U+AD reads "00AD", and the
// tags past U+FFFF take five. The neighbour rows catch a range that is one too wide, the rows at
// its ends one that is too narrow.
INSTANTIATE_TEST_SUITE_P(Format_Characters, Printable_Test, testing::ValuesIn(kFormatCharacters),
			 Row_Name);
// Guards against showing too much as forms. The variation selector U+FE0F stays though it has no
// shape of its own, and a typed "<U+202E>" is not escaped, so shown text alone cannot tell it from
// a real override.
INSTANTIATE_TEST_SUITE_P(Text, Printable_Test, testing::ValuesIn(kText), Row_Name);

// A cut of bytes read up to a limit, or from where a buffer began.
struct Cut_Row {
	const char *name;
	std::string bytes;
	// A byte offset, not a count of characters. It may lie past the end, as 4 does in "abc", where
	// the tests of the Before functions expect the size back.
	size_t at;
	// The expected offset, in bytes as well. It is never above at in the rows for the Before
	// functions, and never below it in those for the From functions.
	size_t whole;
};

class Whole_Characters_Before_Test : public testing::TestWithParam<Cut_Row> {};

TEST_P(Whole_Characters_Before_Test, LeavesOutACharacterCutAtTheEnd)
{
	// In "a\xe2\x80\xae" the second character fills bytes 1 to 3. A limit of 3 would keep two of
	// its bytes, so the answer falls back to 1; a limit of 4 keeps it whole.
	EXPECT_EQ(Whole_Characters_Before(GetParam().bytes, GetParam().at), GetParam().whole);
}

// Serves each suite of Cut_Row. Names such as at_the_end recur among them without a clash, because
// they need to be unique only within one instantiation.
std::string Cut_Row_Name(const testing::TestParamInfo<Cut_Row> &info)
{
	return info.param.name;
}

// Each length of character is tried whole and cut. The last row shows that the answer can be 0 for
// a limit above 0: nothing fits when the first character is itself cut.
INSTANTIATE_TEST_SUITE_P(
    Cuts, Whole_Characters_Before_Test,
    testing::Values(Cut_Row{"ascii", "abc", 2, 2}, Cut_Row{"at_the_end", "abc", 3, 3},
		    Cut_Row{"past_the_end", "abc", 4, 3}, Cut_Row{"nothing", "abc", 0, 0},
		    Cut_Row{"two_bytes_whole", "a\xc3\xa9", 3, 3},
		    Cut_Row{"two_bytes_cut", "a\xc3\xa9", 2, 1},
		    Cut_Row{"three_bytes_whole", "a\xe2\x80\xae", 4, 4},
		    Cut_Row{"three_bytes_cut_after_two", "a\xe2\x80\xae", 3, 1},
		    Cut_Row{"three_bytes_cut_after_one", "a\xe2\x80\xae", 2, 1},
		    Cut_Row{"four_bytes_whole", "a\xf0\x9f\x98\x80", 5, 5},
		    Cut_Row{"four_bytes_cut_after_three", "a\xf0\x9f\x98\x80", 4, 1},
		    Cut_Row{"four_bytes_cut_after_one", "a\xf0\x9f\x98\x80", 2, 1},
		    Cut_Row{"four_bytes_at_the_start_cut", "\xf0\x9f\x98\x80", 3, 0}),
    Cut_Row_Name);

class Whole_Characters_From_Test : public testing::TestWithParam<Cut_Row> {};

TEST_P(Whole_Characters_From_Test, SkipsTheRestOfACharacterBegunBefore)
{
	// The lead byte may lie before the buffer, so continuation bytes at the start are skipped
	// without it: "\xa9z" from 0 gives 1. Where the lead is there, in "\xc3\xa9z", starting at 1
	// still skips to 2.
	EXPECT_EQ(Whole_Characters_From(GetParam().bytes, GetParam().at), GetParam().whole);
}

// At most three bytes are skipped, as a character has no more continuations than that. When the
// bytes run out first, the answer is the size: 2 for "\x98\x80".
INSTANTIATE_TEST_SUITE_P(
    Cuts, Whole_Characters_From_Test,
    testing::Values(Cut_Row{"at_a_character", "abc", 0, 0}, Cut_Row{"inside_ascii", "abc", 1, 1},
		    Cut_Row{"after_a_lead", "\xc3\xa9z", 1, 2},
		    Cut_Row{"one_continuation_left", "\xa9z", 0, 1},
		    Cut_Row{"three_continuations_left", "\x9f\x98\x80z", 0, 3},
		    // No character has four: the fourth begins one, of its own.
		    Cut_Row{"four_continuations", "\x80\x80\x80\x80z", 0, 3},
		    Cut_Row{"continuations_to_the_end", "\x98\x80", 0, 2},
		    Cut_Row{"at_the_end", "abc", 3, 3}),
    Cut_Row_Name);

// Cuts of shown text, as the box's lines and shortened paths make them.
class Whole_Pieces_Before_Test : public testing::TestWithParam<Cut_Row> {};

TEST_P(Whole_Pieces_Before_Test, LeavesOutAFormCutAtTheEnd)
{
	// A piece is a whole character or a whole shown form. A cut inside either falls back to where
	// it begins, so that half a form is never left to read as text.
	EXPECT_EQ(Whole_Pieces_Before(GetParam().bytes, GetParam().at), GetParam().whole);
}

// In "ab<U+202E>c" the form fills bytes 2 to 9, so limits 3 to 9 fall back to 2 and 10 keeps it.
// In "a M-^[" a limit of 4 stands just before "^[", which would be a form alone, but here it
// belongs to the longer one begun at 2.
INSTANTIATE_TEST_SUITE_P(
    Cuts, Whole_Pieces_Before_Test,
    testing::Values(Cut_Row{"before_a_form", "ab<U+202E>c", 2, 2},
		    Cut_Row{"inside_a_form", "ab<U+202E>c", 3, 2},
		    Cut_Row{"before_the_last_byte_of_a_form", "ab<U+202E>c", 9, 2},
		    Cut_Row{"after_a_form", "ab<U+202E>c", 10, 10},
		    Cut_Row{"at_the_end", "ab<U+202E>c", 11, 11},
		    Cut_Row{"past_the_end", "ab<U+202E>c", 12, 11},
		    Cut_Row{"inside_a_caret_form", "a^[b", 2, 1},
		    Cut_Row{"inside_a_c1_form", "a M-^[", 4, 2},
		    Cut_Row{"inside_a_character", "a\xc3\xa9", 2, 1}),
    Cut_Row_Name);

class Whole_Pieces_From_Test : public testing::TestWithParam<Cut_Row> {};

TEST_P(Whole_Pieces_From_Test, SkipsTheRestOfAFormBegunBefore)
{
	// The mirror of the Before case: a start inside a form moves on to its end, so 3 and 9 in
	// "ab<U+202E>c" both give 10, while 2, where the form begins, stays.
	EXPECT_EQ(Whole_Pieces_From(GetParam().bytes, GetParam().at), GetParam().whole);
}

// The literal in the last row is split because a hex escape takes every hex digit that follows,
// and "b" is one.
INSTANTIATE_TEST_SUITE_P(
    Cuts, Whole_Pieces_From_Test,
    testing::Values(Cut_Row{"at_a_form", "ab<U+202E>c", 2, 2},
		    Cut_Row{"just_inside_a_form", "ab<U+202E>c", 3, 10},
		    Cut_Row{"at_the_last_byte_of_a_form", "ab<U+202E>c", 9, 10},
		    Cut_Row{"after_a_form", "ab<U+202E>c", 10, 10},
		    Cut_Row{"at_the_end", "ab<U+202E>c", 11, 11},
		    Cut_Row{"inside_a_caret_form", "a^[b", 2, 3},
		    Cut_Row{"inside_a_character", "a\xc3\xa9" "b", 2, 3}),
    Cut_Row_Name);

// A start of shown text within a field's UTF-16 code units.
struct Units_Row {
	const char *name;
	std::string text;
	// The room in UTF-16 code units, which is neither bytes nor characters: U+6F22 is three bytes
	// and one unit, U+1F600 four bytes and two units.
	size_t units;
	// The beginning itself rather than an offset, so a row shows directly what a field would hold.
	// It may be empty though there is room, when the first piece alone is too long.
	std::string kept;
};

class Within_Units_Test : public testing::TestWithParam<Units_Row> {};

TEST_P(Within_Units_Test, CutsBetweenWholeShownPieces)
{
	// Two rules meet here: the result may not exceed the units, and it may end only between
	// pieces. So it can fall well short of the limit: "a M-^[" within 5 units gives "a ", two
	// units, because the form needs four.
	EXPECT_EQ(Within_Units(GetParam().text, GetParam().units), GetParam().kept);
}

// Rows come in pairs, at the limit and one past it: "<U+E0041>" is nine units, so 9 keeps it and 8
// keeps nothing. The last rows hold near misses that are cut like plain text: "^a" is no form,
// since the letter is lower-case, and neither is "<U+20E>" with three digits, so 3 units keep
// "<U+".
INSTANTIATE_TEST_SUITE_P(
    Cuts, Within_Units_Test,
    testing::Values(
	Units_Row{"ascii_at_the_limit", "abc", 3, "abc"},
	Units_Row{"ascii_one_past_the_limit", "abc", 2, "ab"},
	Units_Row{"no_room", "abc", 0, ""},
	Units_Row{"empty", "", 5, ""},
	// A character of the Basic Multilingual Plane takes one unit,
	// whatever its bytes.
	Units_Row{"three_bytes_at_the_limit", "a\u6f22", 2, "a\u6f22"},
	Units_Row{"three_bytes_one_past_the_limit", "a\u6f22", 1, "a"},
	// Past U+FFFF, two: a surrogate pair.
	Units_Row{"four_bytes_at_the_limit", "a\U0001f600", 3, "a\U0001f600"},
	Units_Row{"four_bytes_one_past_the_limit", "a\U0001f600", 2, "a"},
	Units_Row{"caret_form_at_the_limit", "a^[", 3, "a^["},
	Units_Row{"caret_form_one_past_the_limit", "a^[", 2, "a"},
	Units_Row{"c1_form_at_the_limit", "a M-^[", 6, "a M-^["},
	Units_Row{"c1_form_one_past_the_limit", "a M-^[", 5, "a "},
	Units_Row{"c1_form_cut_early", "a M-^[", 3, "a "},
	Units_Row{"code_point_form_at_the_limit", "ab<U+202E>", 10, "ab<U+202E>"},
	Units_Row{"code_point_form_one_past_the_limit", "ab<U+202E>", 9, "ab"},
	Units_Row{"code_point_form_cut_after_its_start", "ab<U+202E>", 3, "ab"},
	Units_Row{"five_digits_at_the_limit", "<U+E0041>x", 9, "<U+E0041>"},
	Units_Row{"five_digits_one_past_the_limit", "<U+E0041>x", 8, ""},
	// Only a whole form is one piece.
	Units_Row{"lone_caret", "a^", 1, "a"},
	Units_Row{"caret_before_a_letter", "^a^b", 1, "^"},
	Units_Row{"form_without_its_end", "<U+202Ex", 3, "<U+"},
	Units_Row{"form_with_three_digits", "<U+20E>", 3, "<U+"}),
    [](const testing::TestParamInfo<Units_Row> &info) { return std::string(info.param.name); });

} // namespace
