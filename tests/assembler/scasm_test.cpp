// Runs the built Scasm in a scratch folder and compares the BGL, the log and
// what it prints byte for byte, the way the window will meet them.
#include "scratch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing_support::Built_Path;
using testing_support::Read_Text;
using testing_support::Run_Program;
using testing_support::Run_Result;
using testing_support::Scratch_Folder;
using testing_support::Write_File;

namespace {

const std::string kLog = "Scaerror.log";
const std::string kUsage = "usage: Scasm source output [-l]\n";

// Spelled out here rather than taken from the program, so that a change to
// the layout the converter relies on shows up as a failure.
std::string Bgl(const std::string &code)
{
	std::string image("Stand-in BGL\r\n\x1a\0", 16);
	uint32_t length = uint32_t(code.size());
	for (int k = 0; k < 4; k++)
		image += char(length >> (8 * k) & 0xff);
	image.resize(258, '\0');
	return image + code + std::string("End of BGL code\0", 16);
}

std::string Repeat(const std::string &s, int times)
{
	std::string r;
	while (times-- > 0)
		r += s;
	return r;
}

// Names are UTF-8 here, which a path made from a plain string is not on
// Windows.
fs::path At(const Scratch_Folder &dir, const std::string &name)
{
	return dir.path() / fs::path(std::u8string(name.begin(), name.end()));
}

// Each argument reaches the program as it is, with no shell in between. What
// it prints is caught in pipes, so the folder holds only what the run left.
Run_Result Run_Scasm(const Scratch_Folder &dir, const std::vector<std::string> &args)
{
	Run_Result r = Run_Program(SCASM_PATH, args, {dir.path()});
	EXPECT_EQ(r.failure, "") << "Scasm did not run";
	return r;
}

// entries() lists names in the order a set keeps them, so the two compare.
std::vector<std::string> Sorted(const std::set<std::string> &names)
{
	return {names.begin(), names.end()};
}

struct Case {
	std::string name;
	std::optional<std::string> source; // no source file when empty
	std::string report;		   // the log, or stdout without -l
	int status = 0;
	std::optional<std::string> code; // no new BGL when empty
	std::string source_name = "test.asm";
	std::string output_name = "test.bgl";
	bool log = true;
	std::optional<std::string> earlier_output;
	bool folder_at_output = false;
};

// A failure names its row instead of dumping the row's bytes.
void PrintTo(const Case &c, std::ostream *os)
{
	*os << c.name;
}

std::string Ok(const std::string &count)
{
	return "Scasm stand-in: " + count + " assembled, no errors\r\n";
}

std::string Bad_Token(int line, const std::string &token)
{
	return "Scasm stand-in: error in line " + std::to_string(line) + ": '" +
	       token + "' is not a hexadecimal byte\r\n";
}

// The system's own words for an error, as Scasm reports them.
#ifdef _WIN32
std::string Reason(int, unsigned long windows_error)
{
	return testing_support::Reason_Of(windows_error);
}
#else
std::string Reason(int posix_error, unsigned long)
{
	return std::strerror(posix_error);
}
#endif

const std::string kEarlier = "an earlier output, to be left alone";
#ifdef _WIN32
// Windows allows no | < > " * ? in a name; its own shell's characters are
// ^ % and !.
const std::string kShellName = "my source $(touch pwned) `touch x` ;&'^%PATH%!.asm";
#else
const std::string kShellName = "my source $(touch pwned) `touch x` ;&|<>'\"*?.asm";
#endif

const std::vector<Case> kCases = {
    {.name = "BytesBecomeCode",
     .source = "0D 00 62 00\n",
     .report = Ok("4 bytes"),
     .code = "\x0d\x00\x62\x00"s},
    {.name = "NewBglReplacesEarlierOutput",
     .source = "0D 00 62 00\n",
     .report = Ok("4 bytes"),
     .code = "\x0d\x00\x62\x00"s,
     .earlier_output = kEarlier},
    {.name = "CommentsCaseBlanksAndCrLf",
     .source = "; heading zz\r\n\t0d 0A ;zz 1\r\n  fF;x\r\n\r\n7e",
     .report = Ok("4 bytes"),
     .code = "\x0d\x0a\xff\x7e"s},
    {.name = "OneByteIsSingular",
     .source = "7f",
     .report = Ok("1 byte"),
     .code = "\x7f"s},
    {.name = "LengthFillsFourBytesLittleEndian",
     .source = Repeat("a5 ", 300),
     .report = Ok("300 bytes"),
     .code = Repeat("\xa5", 300)},
    {.name = "EmptySource",
     .source = "",
     .report = Ok("0 bytes"),
     .code = ""},
    {.name = "OnlyComments",
     .source = "; nothing\n\n   ; here 00\n",
     .report = Ok("0 bytes"),
     .code = ""},
    {.name = "BadTokenNamesItsLine",
     .source = "00 01\n; zz in a comment is fine\n02 zz 03\n",
     .report = Bad_Token(3, "zz"),
     .status = 1},
    {.name = "BadTokenLeavesEarlierOutput",
     .source = "00 zz\n",
     .report = Bad_Token(1, "zz"),
     .status = 1,
     .earlier_output = kEarlier},
    {.name = "CrLfLinesCountOnce",
     .source = "00\r\n01\r\n\r\n0g\r\n",
     .report = Bad_Token(4, "0g"),
     .status = 1},
    {.name = "ThreeDigits",
     .source = "100",
     .report = Bad_Token(1, "100"),
     .status = 1},
    {.name = "OneDigit",
     .source = "\n\n0\n",
     .report = Bad_Token(3, "0"),
     .status = 1},
    {.name = "BinaryTokenStaysOnOneShortLine",
     .source = "\x01\x1b" + Repeat("g", 30) + "\n",
     .report = Bad_Token(1, "\\x01\\x1b" + Repeat("g", 18) + "..."),
     .status = 1},
    {.name = "MissingSource",
     .source = std::nullopt,
     .report = "Scasm stand-in: cannot open source file missing.asm\r\n"s +
	       Reason(ENOENT, 2 /* ERROR_FILE_NOT_FOUND */) + "\r\n",
     .status = 1,
     .source_name = "missing.asm"},
    {.name = "UnwritableOutput",
     .source = "00\n",
     .report = "Scasm stand-in: cannot write output file no/such/test.bgl\r\n"s +
	       Reason(ENOENT, 3 /* ERROR_PATH_NOT_FOUND */) + "\r\n",
     .status = 1,
     .output_name = "no/such/test.bgl"},
    // The whole BGL is written before the rename fails: nothing may stay.
    {.name = "FolderInTheWayOfOutput",
     .source = "00\n",
     .report = "Scasm stand-in: cannot write output file test.bgl\r\n"s +
	       Reason(EISDIR, 5 /* ERROR_ACCESS_DENIED */) + "\r\n",
     .status = 1,
     .folder_at_output = true},
    {.name = "PathsWithBlanksAndShellCharacters",
     .source = "c3\n",
     .report = Ok("1 byte"),
     .code = "\xc3"s,
     .source_name = kShellName,
     .output_name = "out put $HOME & 'x'.bgl"},
    {.name = "WithoutLogStatusGoesToStdout",
     .source = "0D 00\n",
     .report = "Scasm stand-in: 2 bytes assembled, no errors\n",
     .code = "\x0d\x00"s,
     .log = false},
    {.name = "WithoutLogErrorGoesToStdout",
     .source = "0D 0\n",
     .report = "Scasm stand-in: error in line 1: '0' is not a hexadecimal byte\n",
     .status = 1,
     .log = false},
};

class Assembly : public testing::TestWithParam<Case> {};

TEST_P(Assembly, WritesExactlyTheExpectedFiles)
{
	const Case &c = GetParam();
	Scratch_Folder dir;
	std::set<std::string> expected_entries;
	if (c.source) {
		Write_File(At(dir, c.source_name), *c.source);
		expected_entries.insert(c.source_name);
	}
	if (c.earlier_output)
		Write_File(At(dir, c.output_name), *c.earlier_output);
	if (c.folder_at_output)
		fs::create_directory(At(dir, c.output_name));
	if (c.code || c.earlier_output || c.folder_at_output)
		expected_entries.insert(c.output_name);
	if (c.log)
		expected_entries.insert(kLog);

	std::vector<std::string> args{c.source_name, c.output_name};
	if (c.log)
		args.push_back("-l");
	Run_Result r = Run_Scasm(dir, args);

	EXPECT_EQ(r.status, c.status);
	EXPECT_EQ(r.error, "");
	if (c.log) {
		EXPECT_EQ(Read_Text(dir / kLog), c.report);
		EXPECT_EQ(r.output, "");
	} else {
		EXPECT_EQ(r.output, c.report);
	}
	if (c.folder_at_output) {
		EXPECT_TRUE(fs::is_empty(At(dir, c.output_name)));
	} else {
		std::optional<std::string> output = Read_Text(At(dir, c.output_name));
		if (c.code)
			EXPECT_EQ(output, Bgl(*c.code));
		else
			EXPECT_EQ(output, c.earlier_output);
	}
	// Nothing else: no temporary file left behind, nothing a shell made.
	EXPECT_EQ(dir.entries(), Sorted(expected_entries));
}

INSTANTIATE_TEST_SUITE_P(Table, Assembly, testing::ValuesIn(kCases),
			 [](const auto &info) { return info.param.name; });

#ifdef _WIN32
// Names outside any code page, and Windows' own separator.
const std::vector<Case> kWindowsCases = {
    {.name = "NonAsciiPaths",
     .source = "c3\n",
     .report = Ok("1 byte"),
     .code = "\xc3"s,
     .source_name = "Ärger ☃.asm",
     .output_name = "Ärger ☃.bgl"},
    {.name = "NonAsciiPathNamedAsPassed",
     .source = std::nullopt,
     .report = "Scasm stand-in: cannot open source file Ärger ☃.asm\r\n"s +
	       Reason(ENOENT, 2 /* ERROR_FILE_NOT_FOUND */) + "\r\n",
     .status = 1,
     .source_name = "Ärger ☃.asm"},
    {.name = "BackslashedMissingFolder",
     .source = "00\n",
     .report = "Scasm stand-in: cannot write output file no\\such\\test.bgl\r\n"s +
	       Reason(ENOENT, 3 /* ERROR_PATH_NOT_FOUND */) + "\r\n",
     .status = 1,
     .output_name = "no\\such\\test.bgl"},
};

INSTANTIATE_TEST_SUITE_P(Windows, Assembly, testing::ValuesIn(kWindowsCases),
			 [](const auto &info) { return info.param.name; });
#endif

TEST(Usage, WrongArgumentsPrintUsageAndTouchNothing)
{
	const std::vector<std::vector<std::string>> calls = {
	    {},
	    {"a.asm"},
	    {"a.asm", "test.bgl", "-l", "extra"},
	    {"a.asm", "test.bgl", "-x"},
	};
	for (const auto &args : calls) {
		SCOPED_TRACE(testing::PrintToString(args));
		Scratch_Folder dir;
		Write_File(dir / "a.asm", "00\n");
		Run_Result r = Run_Scasm(dir, args);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.error, kUsage);
		EXPECT_EQ(r.output, "");
		EXPECT_EQ(dir.entries(), std::vector<std::string>{"a.asm"});
	}
}

TEST(Example, SampleBglIsWhatScasmMakesFromSampleAsm)
{
	Scratch_Folder dir;
	// Made whole here: under Wine, a path from / is taken on the drive of
	// the working folder, which is not the test's.
	std::string sample = Built_Path(EXAMPLES_DIR "/sample.asm").string();
	Run_Result r = Run_Scasm(dir, {sample, "sample.bgl", "-l"});
	ASSERT_EQ(r.status, 0) << Read_Text(dir / kLog).value_or("no log");
	std::optional<std::string> made = Read_Text(dir / "sample.bgl");
	std::optional<std::string> committed = Read_Text(Built_Path(EXAMPLES_DIR "/sample.bgl"));
	ASSERT_TRUE(committed) << EXAMPLES_DIR "/sample.bgl is missing";
	EXPECT_EQ(made, committed);
}

} // namespace
