// UTF-8 walked byte by byte: where its characters begin and how many there
// are, for text known to be UTF-8 (as Printable shows it). Every byte but a
// continuation byte begins a character.
#pragma once

#include <cstddef>
#include <string_view>

namespace utf8 {

// Whether `byte` continues a character (10xxxxxx) rather than beginning
// one.
bool Is_Continuation(unsigned char byte);

// How many characters `text` holds.
size_t Count_Characters(std::string_view text);

// Where the character after the first `n` of `text` begins: its size where
// there is none.
size_t Find_Character_Start(std::string_view text, size_t n);

} // namespace utf8
