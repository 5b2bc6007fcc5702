// Text from outside (the assembler's log and words, the converter's
// message, file names) as every view shows it: data, never instructions to
// a terminal or a box, and never cut inside a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// `text` as valid UTF-8 with every control shown rather than obeyed, by one
// rule for every view, the one `cat -v` follows: a line feed (or a carriage
// return and line feed, which becomes a line feed) and a tab stay; any other
// C0 control is shown as '^' and a character (a zero byte "^@", escape
// "^["), DEL as "^?", and a C1 control as "M-" and the form of the C0
// control 128 below it (CSI "M-^["). A format character that would reorder,
// break, join or hide the text around it unseen is shown as "<U+" and its
// code point in at least four upper-case hexadecimal digits and ">"
// ("<U+202E>"): U+00AD, U+061C, U+180E, U+200B to U+200F, U+2028 to
// U+202E, U+2060 to U+206F, U+FEFF, U+FFF9 to U+FFFB and U+E0000 to
// U+E007F. Each maximal piece that is not UTF-8 becomes one U+FFFD, as
// Unicode recommends. Text shown already comes back unchanged.
std::string Printable(std::string_view text);

// How many of the first bytes of `bytes` make whole characters: a character
// begun at the end and cut off there is left out.
size_t Whole_Characters_Before(std::string_view bytes, size_t end);

// Where the first whole character from `start` on begins, where `start`
// is where bytes were cut: the rest of a character begun before it is
// skipped.
size_t Whole_Characters_From(std::string_view bytes, size_t start);

// Where a cut at `end` of `shown` (as Printable shows text) leaves whole
// pieces: `end` itself, or where the character or the form Printable shows
// for one ("^[", "M-^[", "<U+202E>") that it falls inside begins.
size_t Whole_Pieces_Before(std::string_view shown, size_t end);

// Where the first whole piece of `shown` from `start` on begins: past the
// end of a character or form that `start` falls inside.
size_t Whole_Pieces_From(std::string_view shown, size_t start);

// The longest start of `text` (valid UTF-8, as Printable shows it) that
// takes at most `units` UTF-16 code units, the measure of the windows'
// fields: cut between characters, and never inside the form Printable
// shows for one character ("^[", "M-^[", "<U+202E>").
std::string Within_Units(const std::string &text, size_t units);
