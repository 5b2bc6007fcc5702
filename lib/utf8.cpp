/*
 * Counts and finds UTF-8 characters by their first bytes alone, passing over continuation bytes.
 */
#include "utf8.h"

namespace utf8 {

bool Is_Continuation(unsigned char byte)
{
	return (byte & 0xC0) == 0x80;
}

size_t Count_Characters(std::string_view text)
{
	size_t count = 0;
	for (char byte : text)
		count += !Is_Continuation(static_cast<unsigned char>(byte));
	return count;
}

size_t Find_Character_Start(std::string_view text, size_t n)
{
	size_t characters = 0;
	for (size_t i = 0; i < text.size(); ++i) {
		if (Is_Continuation(static_cast<unsigned char>(text[i])))
			continue;
		// Compared before counting, so n = 1 in "éa" gives 2, past both bytes of é.
		if (characters == n)
			return i;
		++characters;
	}
	return text.size();
}

} // namespace utf8
