// MDL assembly: a template's head, a jump over a fixed notice, a BGL's
// command code and the template's tail, each at its fixed offset.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

namespace corvane {

// The template bytes taken before the laid-in part.
inline constexpr off_t kHeadSize = 4785;
// A BGL's header and trailer never reach the output.
inline constexpr off_t kBglHeaderSize = 258;
inline constexpr off_t kBglTrailerSize = 16;
inline constexpr off_t kMinBglSize = kBglHeaderSize + kBglTrailerSize;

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

inline constexpr off_t kNoticeOffset = kHeadSize + 1 + 4;
inline constexpr off_t kBodyOffset = kNoticeOffset + off_t(kNotice.size());

// Where the template's tail starts, in the template and in the output alike.
constexpr off_t Tail_Start(off_t bgl_size)
{
	return kBodyOffset + (bgl_size - kMinBglSize);
}

// How the output ends up: as long as the template when the template reaches
// past the body, else it ends with the body.
constexpr off_t Mdl_Size(off_t bgl_size, off_t template_size)
{
	off_t tail = Tail_Start(bgl_size);
	return template_size > tail ? template_size : tail;
}

enum class Copy_Result { ok, read_failed, write_failed };

// Moves count bytes from offset from_off of one file to the current
// position of another. A source that ends early is a read failure: the
// sizes were measured on the open files, so a short file changed under us;
// errno then says ENODATA. On failure errno holds the reason.
Copy_Result Copy_Bytes(int from, off_t from_off, int to, off_t count);

struct Assembly_Result {
	Copy_Result result = Copy_Result::ok;
	int failed_fd = -1; // the source that could not be read
	int error = 0;      // the reason, an errno value
};

// Writes the MDL to out, from its current position on, which must be the
// file's start. bgl_size must be at least kMinBglSize and template_size at
// least kHeadSize; the caller checks both.
Assembly_Result Assemble_Mdl(int bgl, off_t bgl_size, int tmpl,
			     off_t template_size, int out);

} // namespace corvane
