#include "mdl.h"

#include "files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace corvane {

namespace {

// A fixed buffer: memory stays the same whatever the file sizes.
constexpr size_t kBufferSize = 128 * 1024;
// How much is copied between two nudges to the disk.
constexpr off_t kWritebackStep = 8 << 20;

// Starts writing out what is already copied while the copy goes on, so that
// the final sync has little left to wait for. Only a hint: an output that
// is no regular file just says no.
void Start_Writeback(int fd)
{
	sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

Copy_Result Copy_Through_Buffer(int from, off_t from_off, int to, off_t count)
{
	static char buf[kBufferSize];
	off_t since_writeback = 0;

	while (count > 0) {
		size_t want = count < off_t(sizeof buf) ? size_t(count) : sizeof buf;
		ssize_t got = pread(from, buf, want, from_off);
		if (got < 0 && errno == EINTR)
			continue;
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

} // namespace

Copy_Result Copy_Bytes(int from, off_t from_off, int to, off_t count)
{
	// Let the kernel move the bytes where it can; they never pass through
	// our memory then.
	while (count > 0) {
		size_t want = count < kWritebackStep ? size_t(count) : size_t(kWritebackStep);
		ssize_t n = copy_file_range(from, &from_off, to, nullptr, want, 0);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			// The kernel cannot copy between these two files (another
			// file system, a pipe) or the copy failed: the plain loop
			// does the rest, and tells a failed read from a failed write.
			break;
		if (n == 0)
			return Copy_Result::read_failed;
		count -= n;
		Start_Writeback(to);
	}
	return Copy_Through_Buffer(from, from_off, to, count);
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
		return {r, tmpl};
	if (!files::Write_All(out, jump, sizeof jump) ||
	    !files::Write_All(out, kNotice.data(), kNotice.size()))
		return {Copy_Result::write_failed, out};
	r = Copy_Bytes(bgl, kBglHeaderSize, out, bgl_size - kMinBglSize);
	if (r != Copy_Result::ok)
		return {r, bgl};
	if (template_size > tail &&
	    (r = Copy_Bytes(tmpl, tail, out, template_size - tail)) != Copy_Result::ok)
		return {r, tmpl};
	return {};
}

} // namespace corvane
