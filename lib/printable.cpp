#include "printable.h"

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

bool Is_Continuation(unsigned char byte)
{
	return (byte & 0xC0) == 0x80;
}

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

std::string Within_Units(const std::string &text, size_t units)
{
	size_t used = 0;
	for (size_t at = 0; at < text.size();) {
		bool valid;
		size_t length = Take_Character(text, at, valid);
		// Past U+FFFF, a character takes two.
		used += valid && length == 4 ? 2 : 1;
		if (used > units)
			return text.substr(0, at);
		at += length;
	}
	return text;
}
