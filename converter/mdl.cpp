#include "mdl.h"

#include "files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace corvane {

namespace {

// A fixed buffer: memory stays the same whatever the file sizes. Measured
// here, plain reads and writes through it beat the kernel's file-to-file
// copy.
constexpr size_t kBufferSize = 1024 * 1024;
// How much is copied between two nudges to the disk.
constexpr off_t kWritebackStep = 8 << 20;

// Starts writing out what is already copied while the copy goes on, so that
// the final sync has little left to wait for. Only a hint: an output that
// is no regular file just says no.
void Start_Writeback(int fd)
{
	sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

} // namespace

Copy_Result Copy_Bytes(int from, off_t from_off, int to, off_t count)
{
	static char buf[kBufferSize];
	off_t since_writeback = 0;

	while (count > 0) {
		size_t want = count < off_t(sizeof buf) ? size_t(count) : sizeof buf;
		ssize_t got = pread(from, buf, want, from_off);
		if (got < 0 && errno == EINTR)
			continue;
		if (got == 0)
			errno = ENODATA;
		if (got <= 0)
			return Copy_Result::read_failed;
		if (!files::Write_All(to, buf, size_t(got)))
			return Copy_Result::write_failed;
		from_off += got;
		count -= got;
		if ((since_writeback += got) >= kWritebackStep) {
			Start_Writeback(to);
			since_writeback = 0;
		}
	}
	return Copy_Result::ok;
}

Assembly_Result Assemble_Mdl(int bgl, off_t bgl_size, int tmpl,
			     off_t template_size, int out)
{
	unsigned char jump[5] = {
		0x00,			// the byte between head and jump
		0x0d, 0x00,		// the jump opcode, a little-endian word
		static_cast<unsigned char>(kNotice.size() + 4), 0x00,
	};
	off_t tail = Tail_Start(bgl_size);
	Copy_Result r;
	// The whole output in place up front: the disk gets one stretch to
	// write to instead of pieces found as the copy goes.
	fallocate(out, FALLOC_FL_KEEP_SIZE, 0, Mdl_Size(bgl_size, template_size));

	if ((r = Copy_Bytes(tmpl, 0, out, kHeadSize)) != Copy_Result::ok)
		return {r, tmpl, errno};
	if (!files::Write_All(out, jump, sizeof jump) ||
	    !files::Write_All(out, kNotice.data(), kNotice.size()))
		return {Copy_Result::write_failed, out, errno};
	r = Copy_Bytes(bgl, kBglHeaderSize, out, bgl_size - kMinBglSize);
	if (r != Copy_Result::ok)
		return {r, bgl, errno};
	if (template_size > tail &&
	    (r = Copy_Bytes(tmpl, tail, out, template_size - tail)) != Copy_Result::ok)
		return {r, tmpl, errno};
	return {};
}

} // namespace corvane
