// MDL assembly: a template's head, a jump over a fixed notice, a BGL's
// command code and the template's tail, each at its fixed offset.
#pragma once

#include "files.h"

#include <cstdint>
#include <string_view>

namespace corvane {

using files::Offset;

// The template bytes taken before the laid-in part.
inline constexpr Offset kHeadSize = 4785;
// A BGL's header and trailer never reach the output.
inline constexpr Offset kBglHeaderSize = 258;
inline constexpr Offset kBglTrailerSize = 16;
inline constexpr Offset kMinBglSize = kBglHeaderSize + kBglTrailerSize;

// The jump command skips this text; readers of the MDL never execute it.
inline constexpr std::string_view kCredit = "Converted by Corvane (c) 2026";
inline constexpr std::string_view kNotice =
    "Skipped by a jump: the command code after this comes from a BGL. "
    "Converted by Corvane (c) 2026";
static_assert(kCredit.size() == 29);
static_assert(kNotice.size() == 94);
static_assert(kNotice.ends_with(kCredit));
// The jump distance is written as one byte with a zero high byte.
static_assert(kNotice.size() + 4 <= 0xff);

inline constexpr Offset kNoticeOffset = kHeadSize + 1 + 4;
inline constexpr Offset kBodyOffset = kNoticeOffset + Offset(kNotice.size());

// Where the template's tail starts, in the template and in the output alike.
constexpr Offset Tail_Start(Offset bgl_size)
{
	return kBodyOffset + (bgl_size - kMinBglSize);
}

// How the output ends up: as long as the template when the template reaches
// past the body, else it ends with the body.
constexpr Offset Mdl_Size(Offset bgl_size, Offset template_size)
{
	Offset tail = Tail_Start(bgl_size);
	return template_size > tail ? template_size : tail;
}

enum class Copy_Result { ok, read_failed, write_failed };

// Moves count bytes from offset from_off of one file to the current
// position of another. A source that ends early is a read failure: the
// sizes were measured on the open files, so a short file changed under us;
// files::Last_Error() then says files::kEndOfData. On failure
// files::Last_Error() holds the reason.
Copy_Result Copy_Bytes(files::File from, Offset from_off, files::File to, Offset count);

struct Assembly_Result {
	Copy_Result result = Copy_Result::ok;
	files::File failed = files::kNoFile; // the source that could not be read
	files::Error error = 0;             // the reason
};

// Writes the MDL to out, from its current position on, which must be the
// file's start. bgl_size must be at least kMinBglSize and template_size at
// least kHeadSize; the caller checks both.
Assembly_Result Assemble_Mdl(files::File bgl, Offset bgl_size, files::File tmpl,
			     Offset template_size, files::File out);

} // namespace corvane
