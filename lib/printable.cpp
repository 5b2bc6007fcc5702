#include "printable.h"

#include "utf8.h"

namespace {

using utf8::Is_Continuation;

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// How long the character that `lead` begins is, 0 where no character
// begins so.
size_t Length_Of(unsigned char lead)
{
	if (lead < 0x80)
		return 1;
	if (lead >= 0xC2 && lead <= 0xDF)
		return 2;
	if (lead >= 0xE0 && lead <= 0xEF)
		return 3;
	if (lead >= 0xF0 && lead <= 0xF4)
		return 4;
	return 0;
}

// The range the byte after `lead` must lie in: narrower than a plain
// continuation where a wider one would encode a character too long, a
// surrogate or one past U+10FFFF.
bool Second_Fits(unsigned char lead, unsigned char second)
{
	switch (lead) {
	case 0xE0:
		return second >= 0xA0 && second <= 0xBF;
	case 0xED:
		return second >= 0x80 && second <= 0x9F;
	case 0xF0:
		return second >= 0x90 && second <= 0xBF;
	case 0xF4:
		return second >= 0x80 && second <= 0x8F;
	default:
		return Is_Continuation(second);
	}
}

// How many bytes from `at` form one character; where they do not, `valid`
// is false and the count is that of the longest start of one that they
// form, at least one byte.
size_t Take_Character(std::string_view text, size_t at, bool &valid)
{
	auto lead = static_cast<unsigned char>(text[at]);
	size_t length = Length_Of(lead);
	valid = length != 0;
	if (length <= 1)
		return 1;
	for (size_t i = 1; i < length; ++i) {
		if (at + i == text.size()) {
			valid = false;
			return i;
		}
		auto byte = static_cast<unsigned char>(text[at + i]);
		if (i == 1 ? !Second_Fits(lead, byte) : !Is_Continuation(byte)) {
			valid = false;
			return i;
		}
	}
	return length;
}

// The code point of a character of `length` bytes known to be valid.
char32_t Code_Point(std::string_view text, size_t at, size_t length)
{
	static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
	char32_t point = static_cast<unsigned char>(text[at]) & kLeadBits[length];
	for (size_t i = 1; i < length; ++i)
		point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
	return point;
}

// A control as '^' and the character 64 above it; DEL as "^?".
std::string Caret_Form(char32_t control)
{
	if (control == 0x7F)
		return "^?";
	return {'^', static_cast<char>(control + 0x40)};
}

struct Code_Point_Range {
	char32_t first;
	char32_t last;
};

// The characters that draw nothing of their own yet change how the text
// around them reads: they reorder it (a right-to-left override shows
// "exe.gpj" as "jpg.exe"), break it into lines a one-line field does not
// have, hide text, or make two different names look the same. Each is
// shown as its code point instead. Script-specific controls that act only
// on their own script's characters (the Egyptian hieroglyph, shorthand and
// musical format controls), variation selectors, combining marks and
// letters, however faint, are text and stay.
//
// The zero-width joiner is shown too, though it joins an emoji sequence
// (the family, the rainbow flag), which then reads as its emoji one by one
// with <U+200D> between: between letters it is invisible, and a file name
// that holds one looks exactly like the name without it, which is the one
// thing an error about a file must not hide. The non-joiner is shown for
// the same reason, and the tags although they also spell the flags of a
// country's parts (England's, Scotland's), which then read as a black flag
// and the tags' forms: in any other place they carry text no one sees.
constexpr Code_Point_Range kFormatCharacters[] = {
    {0x00AD, 0x00AD},	// soft hyphen: invisible within a line
    {0x061C, 0x061C},	// Arabic letter mark
    {0x180E, 0x180E},	// Mongolian vowel separator
    {0x200B, 0x200F},	// zero-width space, non-joiner, joiner; LRM, RLM
    {0x2028, 0x202E},	// line, paragraph separators; embeddings, overrides, PDF
    {0x2060, 0x206F},	// word joiner, invisible operators, isolates,
			// deprecated shaping controls; U+2065, unassigned among
			// them, draws nothing either
    {0xFEFF, 0xFEFF},	// zero-width no-break space, the byte order mark
    {0xFFF9, 0xFFFB},	// interlinear annotation: hides the text it marks
    {0xE0000, 0xE007F}, // tags: an invisible copy of ASCII text
};

bool Is_Format_Character(char32_t point)
{
	for (const Code_Point_Range &range : kFormatCharacters) {
		if (point >= range.first && point <= range.last)
			return true;
	}
	return false;
}

// A code point as "<U+" and at least four upper-case hexadecimal digits
// and ">": all ASCII, so that it is shown the same again.
std::string Code_Point_Form(char32_t point)
{
	static constexpr char kDigits[] = "0123456789ABCDEF";
	std::string digits;
	for (char32_t rest = point; rest != 0 || digits.size() < 4; rest >>= 4)
		digits.insert(digits.begin(), kDigits[rest & 0xF]);
	return "<U+" + digits + ">";
}

// The character after '^' in the form of a control: '?' for DEL, '@' to
// '_' for the others.
bool Is_Caret_Mark(char byte)
{
	return byte == '?' || (byte >= '@' && byte <= '_');
}

bool Is_Upper_Hex(char byte)
{
	return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'F');
}

// How many bytes of "<U+XXXX>" stand at the start of `rest`, 0 where none.
size_t Code_Point_Form_Length(std::string_view rest)
{
	if (!rest.starts_with("<U+"))
		return 0;
	size_t end = 3;
	while (end < rest.size() && end < 3 + 6 && Is_Upper_Hex(rest[end]))
		++end;
	if (end < 3 + 4 || end == rest.size() || rest[end] != '>')
		return 0;
	return end + 1;
}

// How many bytes from `at` of shown text make one piece of it: the form
// of one control or format character ("^[", "M-^[", "<U+202E>"), or else
// one character. A cut inside a form would leave text that reads as
// something else ("<U+202", "^"), and a cut is not marked. Outside text
// that reads like a form is kept whole as well, which costs a cut a few
// characters at most.
size_t Shown_Piece_Length(std::string_view shown, size_t at)
{
	std::string_view rest = shown.substr(at);
	if (rest.size() >= 2 && rest[0] == '^' && Is_Caret_Mark(rest[1]))
		return 2;
	if (rest.size() >= 4 && rest.starts_with("M-^") && Is_Caret_Mark(rest[3]))
		return 4;
	if (size_t length = Code_Point_Form_Length(rest))
		return length;
	bool valid;
	return Take_Character(shown, at, valid);
}

struct Piece {
	size_t start;
	size_t end;
};

// The piece of `shown` that holds the byte at `at`; past the end, an
// empty one there.
Piece Piece_Around(std::string_view shown, size_t at)
{
	for (size_t start = 0; start < shown.size();) {
		size_t end = start + Shown_Piece_Length(shown, start);
		if (end > at)
			return {start, end};
		start = end;
	}
	return {shown.size(), shown.size()};
}

// The UTF-16 code units `piece` (valid UTF-8) takes: one a character, two
// past U+FFFF, where the lead byte is F0 or above.
size_t Units_Of(std::string_view piece)
{
	size_t units = 0;
	for (char byte : piece) {
		auto value = static_cast<unsigned char>(byte);
		if (!Is_Continuation(value))
			units += value >= 0xF0 ? 2 : 1;
	}
	return units;
}

} // namespace

std::string Printable(std::string_view text)
{
	std::string shown;
	shown.reserve(text.size());
	for (size_t at = 0; at < text.size();) {
		bool valid;
		size_t length = Take_Character(text, at, valid);
		if (!valid) {
			shown += kReplacement;
			at += length;
			continue;
		}
		char32_t point = Code_Point(text, at, length);
		bool line_end = point == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
		if (line_end)
			; // the line feed after it ends the line
		else if (point == '\t' || point == '\n')
			shown += static_cast<char>(point);
		else if (point < 0x20 || point == 0x7F)
			shown += Caret_Form(point);
		else if (point >= 0x80 && point <= 0x9F)
			shown += "M-" + Caret_Form(point - 0x80);
		else if (Is_Format_Character(point))
			shown += Code_Point_Form(point);
		else
			shown.append(text, at, length);
		at += length;
	}
	return shown;
}

size_t Whole_Characters_Before(std::string_view bytes, size_t end)
{
	if (end > bytes.size())
		end = bytes.size();
	// A character takes at most four bytes: its lead is among the last.
	for (size_t back = 1; back <= 4 && back <= end; ++back) {
		auto byte = static_cast<unsigned char>(bytes[end - back]);
		if (Is_Continuation(byte))
			continue;
		return Length_Of(byte) > back ? end - back : end;
	}
	return end;
}

size_t Whole_Characters_From(std::string_view bytes, size_t start)
{
	size_t at = start;
	while (at < bytes.size() && at < start + 3 && Is_Continuation(static_cast<unsigned char>(bytes[at])))
		++at;
	return at;
}

size_t Whole_Pieces_Before(std::string_view shown, size_t end)
{
	return Piece_Around(shown, end).start;
}

size_t Whole_Pieces_From(std::string_view shown, size_t start)
{
	Piece piece = Piece_Around(shown, start);
	return piece.start == start ? start : piece.end;
}

std::string Within_Units(const std::string &text, size_t units)
{
	size_t used = 0;
	for (size_t at = 0; at < text.size();) {
		size_t length = Shown_Piece_Length(text, at);
		used += Units_Of(std::string_view(text).substr(at, length));
		if (used > units)
			return text.substr(0, at);
		at += length;
	}
	return text;
}
