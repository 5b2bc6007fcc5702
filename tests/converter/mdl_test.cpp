/*
 * Checks Assemble_Mdl and Copy_Bytes on real files and pipes. The layout tests write seeded random
 * inputs to a scratch folder, assemble an MDL from them and compare it with a reference model or
 * with bytes of the template. Another test follows the jump in the output from its operand to the
 * body. The copy tests move ranges into a file or a pipe and check the result code, then the
 * bytes. Small wrappers give Windows handles and POSIX descriptors one interface, so the test
 * bodies are the same on both.
 */
#include "mdl.h"
#include "reference_model.h"
#include "scratch.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

using namespace corvane;
using testing_support::Bytes;
using testing_support::Random_Bytes;
using testing_support::Read_File;
using testing_support::Scratch_Folder;
using testing_support::Write_File;

namespace {

using files::File;

// Closes its descriptor at the end of the scope. Tests open files in an inner block where the
// output must be closed before it is read back.
class Fd {
public:
	explicit Fd(File fd) : fd_(fd) {}
	~Fd()
	{
		// The file rows of the Copy test wrap a pipe end that was never made, so kNoFile has to be
		// accepted here.
		if (fd_ != files::kNoFile)
			files::Close(fd_);
	}
	File get() const { return fd_; }

private:
	File fd_;
};

#ifdef _WIN32
File Open_Read(const std::filesystem::path &p)
{
	return CreateFileW(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
			   OPEN_EXISTING, 0, nullptr);
}
// CREATE_ALWAYS, like O_TRUNC below, empties an existing file, so a second run to the same path
// keeps nothing of the first. FILE_SHARE_READ lets a test read the output while this handle is
// still open.
File Open_Write(const std::filesystem::path &p)
{
	return CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0,
			   nullptr);
}
// Room for every range the tests send through it, as a POSIX pipe has.
bool Make_Pipe(File (&p)[2]) { return CreatePipe(&p[0], &p[1], nullptr, 1 << 20); }
#else
File Open_Read(const std::filesystem::path &p) { return open(p.c_str(), O_RDONLY); }
File Open_Write(const std::filesystem::path &p) { return open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); }
bool Make_Pipe(File (&p)[2]) { return pipe(p) == 0; }
#endif

struct Layout_Case {
	const char *name;
	size_t bgl_size;
	// Zero means "use template_size", so a template exactly as long as the tail start has to be
	// given by its full size: 4884 for an input of 274 bytes.
	long template_from_tail; // template size relative to the tail start
	size_t template_size;    // used instead when template_from_tail is 0
};

std::ostream &operator<<(std::ostream &os, const Layout_Case &c) { return os << c.name; }

class Layout : public ::testing::TestWithParam<Layout_Case> {};

TEST_P(Layout, MatchesByteByByteDefinition)
{
	const Layout_Case &c = GetParam();
	size_t tail = size_t(Tail_Start(off_t(c.bgl_size)));
	// For Large_TemplateLonger the tail starts at 4884 + (300000 - 274) = 304610, which makes the
	// template 374610 bytes.
	size_t d = c.template_from_tail ? size_t(long(tail) + c.template_from_tail)
					: c.template_size;
	Bytes bgl = Random_Bytes(c.bgl_size, 1);
	Bytes tmpl = Random_Bytes(d, 2);
	Scratch_Folder dir;
	Write_File(dir / "in.bgl", bgl);
	Write_File(dir / "Data.dat", tmpl);

	{
		Fd in(Open_Read(dir / "in.bgl")), t(Open_Read(dir / "Data.dat"));
		Fd out(Open_Write(dir / "out.mdl"));
		Assembly_Result r = Assemble_Mdl(in.get(), off_t(bgl.size()), t.get(),
						 off_t(tmpl.size()), out.get());
		ASSERT_EQ(r.result, Copy_Result::ok);
	}

	Bytes got = Read_File(dir / "out.mdl");
	Bytes want = reference::Assemble(bgl, tmpl, kNotice);
	ASSERT_EQ(got.size(), want.size());
	EXPECT_TRUE(got == want) << "output differs from the byte-by-byte definition";
	EXPECT_EQ(got.size(), size_t(Mdl_Size(off_t(bgl.size()), off_t(tmpl.size()))));
	// The shortest template, 4785 bytes, ends just before this offset. The byte must be 0 whatever
	// a longer random template holds there.
	EXPECT_EQ(got[4785], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Layout,
    ::testing::Values(
	// Input: no body, one body byte, a large body; template: shorter
	// than, equal to and longer than the tail start.
	Layout_Case{"NoBody_TemplateLonger", 274, +1000, 0},
	Layout_Case{"NoBody_TemplateEqual", 274, 0, 4884},
	Layout_Case{"NoBody_TemplateShorter", 274, 0, 4800},
	Layout_Case{"NoBody_TemplateHeadOnly", 274, 0, 4785},
	Layout_Case{"OneByte_TemplateLonger", 275, +1, 0},
	Layout_Case{"OneByte_TemplateEqual", 275, 0, 4885},
	Layout_Case{"OneByte_TemplateShorter", 275, 0, 4884},
	Layout_Case{"Large_TemplateLonger", 300000, +70000, 0},
	Layout_Case{"Large_TemplateEqual", 300000, 0, 304610},
	Layout_Case{"Large_TemplateShorter", 300000, 0, 100000}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Layout, OneMoreInputByteMovesTheTailOneOn)
{
	Bytes tmpl = Random_Bytes(20000, 3);
	Scratch_Folder dir;
	Write_File(dir / "Data.dat", tmpl);
	Bytes outs[2];
	for (int extra = 0; extra < 2; extra++) {
		Write_File(dir / "in.bgl", Random_Bytes(1000 + size_t(extra), 4));
		Fd in(Open_Read(dir / "in.bgl")), t(Open_Read(dir / "Data.dat"));
		Fd out(Open_Write(dir / "out.mdl"));
		ASSERT_EQ(Assemble_Mdl(in.get(), 1000 + extra, t.get(), 20000, out.get()).result,
			  Copy_Result::ok);
		outs[extra] = Read_File(dir / "out.mdl");
	}
	ASSERT_EQ(outs[0].size(), tmpl.size());
	ASSERT_EQ(outs[1].size(), tmpl.size());
	// 4884 + (1000 - 274) = 5610. The input with one more byte must resume the template at 5611,
	// with the template's own byte for that offset: the body covers template bytes and does not
	// push them along.
	size_t tail = size_t(Tail_Start(1000));
	EXPECT_EQ(outs[0][tail], tmpl[tail]);
	EXPECT_EQ(outs[1][tail + 1], tmpl[tail + 1]);
	EXPECT_TRUE(std::equal(outs[0].begin(), outs[0].begin() + kBodyOffset,
			       outs[1].begin()));
}

TEST(Jump, SkipsExactlyTheNotice)
{
	Scratch_Folder dir;
	Write_File(dir / "in.bgl", Random_Bytes(274, 5));
	Write_File(dir / "Data.dat", Random_Bytes(4785, 6));
	{
		Fd in(Open_Read(dir / "in.bgl")), t(Open_Read(dir / "Data.dat"));
		Fd out(Open_Write(dir / "out.mdl"));
		Assemble_Mdl(in.get(), 274, t.get(), 4785, out.get());
	}
	Bytes got = Read_File(dir / "out.mdl");
	ASSERT_EQ(got.size(), 4884u);
	// The operand is little-endian and counts from the jump's own opcode at 4786, not from the
	// instruction's end: 4786 + 98 = 4884. The notice fills the 94 bytes from 4790 up to there.
	int distance = got[4788] | got[4789] << 8;
	EXPECT_EQ(got[4786], 0x0d);
	EXPECT_EQ(got[4787], 0x00);
	EXPECT_EQ(4786 + distance, kBodyOffset);
	std::string notice(got.begin() + 4790, got.begin() + kBodyOffset);
	EXPECT_EQ(notice, kNotice);
	for (char c : notice)
		EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "not printable: " << int(c);
}

// Copies go through a buffer that is smaller than some ranges: a range
// must arrive whole into a file or a pipe, and a short source must be told.
struct Copy_Case {
	const char *name;
	bool to_pipe;
	off_t file_size;
	off_t from;
	off_t count;
	// A range that ends past file_size must give read_failed: 258 + 800 = 1058 in a file of 1000
	// bytes.
	Copy_Result want;
};

std::ostream &operator<<(std::ostream &os, const Copy_Case &c) { return os << c.name; }

class Copy : public ::testing::TestWithParam<Copy_Case> {};

TEST_P(Copy, MovesTheRangeOrSaysWhichSideFailed)
{
	const Copy_Case &c = GetParam();
	Scratch_Folder dir;
	Bytes src = Random_Bytes(size_t(c.file_size), 7);
	Write_File(dir / "src", src);
	Fd from(Open_Read(dir / "src"));
	File p[2] = {files::kNoFile, files::kNoFile};
	if (c.to_pipe) {
		ASSERT_TRUE(Make_Pipe(p));
	}
	Fd to(c.to_pipe ? p[1] : Open_Write(dir / "dst"));
	Fd pipe_out(p[0]);

	// Nothing reads the pipe until this call returns, so a pipe row's count must fit in the pipe's
	// buffer or the test hangs.
	EXPECT_EQ(Copy_Bytes(from.get(), c.from, to.get(), c.count), c.want);
	if (c.want != Copy_Result::ok)
		return;
	Bytes got;
	if (c.to_pipe) {
		got.resize(size_t(c.count));
		size_t have = 0;
		long long n = 1;
		// One read may return only part of the range, so it repeats. It must stop at the expected
		// count and not wait for the end of the pipe, because the write end is still open in this
		// same process.
		while (have < got.size() &&
		       (n = files::Read(pipe_out.get(), got.data() + have, got.size() - have)) > 0)
			have += size_t(n);
		ASSERT_EQ(have, got.size());
	} else {
		got = Read_File(dir / "dst");
	}
	EXPECT_TRUE(got == Bytes(src.begin() + c.from, src.begin() + c.from + c.count));
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, Copy,
    ::testing::Values(
	Copy_Case{"FileNothing", false, 100, 10, 0, Copy_Result::ok},
	Copy_Case{"FileOverSeveralBuffers", false, 3000000, 258, 2600000, Copy_Result::ok},
	Copy_Case{"FileShortSource", false, 1000, 258, 800, Copy_Result::read_failed},
	Copy_Case{"PipeMiddle", true, 50000, 258, 40000, Copy_Result::ok},
	Copy_Case{"PipeShortSource", true, 1000, 0, 1001, Copy_Result::read_failed}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Copy, WriteToAReadOnlyDescriptorFails)
{
	Scratch_Folder dir;
	Write_File(dir / "src", Random_Bytes(100, 8));
	// Open_Read does not create files, so dst has to exist before it is opened with no right to
	// write.
	Write_File(dir / "dst", Bytes{});
	Fd from(Open_Read(dir / "src")), to(Open_Read(dir / "dst"));
	EXPECT_EQ(Copy_Bytes(from.get(), 0, to.get(), 100), Copy_Result::write_failed);
}

} // namespace
