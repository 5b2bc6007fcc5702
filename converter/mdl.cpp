#include "mdl.h"

#include "files.h"

namespace corvane {

namespace {

// A fixed buffer: memory stays the same whatever the file sizes. Measured
// here, plain reads and writes through it beat the kernel's file-to-file
// copy.
constexpr size_t kBufferSize = 1024 * 1024;
// How much is copied between two nudges to the disk.
constexpr Offset kWritebackStep = 8 << 20;

} // namespace

Copy_Result Copy_Bytes(files::File from, Offset from_off, files::File to, Offset count)
{
	static char buf[kBufferSize];
	Offset since_writeback = 0;

	while (count > 0) {
		size_t want = count < Offset(sizeof buf) ? size_t(count) : sizeof buf;
		long long got = files::Read_At(from, buf, want, from_off);
		if (got == 0)
			files::Set_Last_Error(files::kEndOfData);
		if (got <= 0)
			return Copy_Result::read_failed;
		if (!files::Write_All(to, buf, size_t(got)))
			return Copy_Result::write_failed;
		from_off += got;
		count -= got;
		// The final sync then has little left to wait for.
		if ((since_writeback += got) >= kWritebackStep) {
			files::Start_Writeback(to);
			since_writeback = 0;
		}
	}
	return Copy_Result::ok;
}

Assembly_Result Assemble_Mdl(files::File bgl, Offset bgl_size, files::File tmpl,
			     Offset template_size, files::File out)
{
	unsigned char jump[5] = {
		0x00,			// the byte between head and jump
		0x0d, 0x00,		// the jump opcode, a little-endian word
		static_cast<unsigned char>(kNotice.size() + 4), 0x00,
	};
	Offset tail = Tail_Start(bgl_size);
	Copy_Result r;
	// The whole output in place up front: the disk gets one stretch to
	// write to instead of pieces found as the copy goes.
	files::Reserve(out, Mdl_Size(bgl_size, template_size));

	if ((r = Copy_Bytes(tmpl, 0, out, kHeadSize)) != Copy_Result::ok)
		return {r, tmpl, files::Last_Error()};
	if (!files::Write_All(out, jump, sizeof jump) ||
	    !files::Write_All(out, kNotice.data(), kNotice.size()))
		return {Copy_Result::write_failed, out, files::Last_Error()};
	r = Copy_Bytes(bgl, kBglHeaderSize, out, bgl_size - kMinBglSize);
	if (r != Copy_Result::ok)
		return {r, bgl, files::Last_Error()};
	if (template_size > tail &&
	    (r = Copy_Bytes(tmpl, tail, out, template_size - tail)) != Copy_Result::ok)
		return {r, tmpl, files::Last_Error()};
	return {};
}

} // namespace corvane
