// Pemberlin.com, the console program a command prompt finds first for
// "pemberlin": for --convert and the short texts it answers exactly as
// Pemberlin.exe does with standard handles, and without --convert it opens
// Pemberlin.exe's window and returns at once. Each test puts both programs
// side by side in a folder of programs, with the assembler and converter
// each row gives, and runs them in a working folder holding the template
// and the sample.
#include "files.h"
#include "main.h"
#include "scratch.h"
#include "test_fakes.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testing_support::Built_Path;
using testing_support::Run_Options;
using testing_support::Run_Program;
using testing_support::Run_Result;
using testing_support::Scratch_Folder;
using testing_support::Write_File;

namespace {

// A folder of programs that PATH alone names, so that nothing of the
// machine's is found, and a working folder beside it.
class Com_Fixture : public testing::Test {
protected:
	void SetUp() override
	{
		testing_support::Start_Wine_Desktop();
		fs::copy_file(Built_Path(PEMBERLIN_PATH), bin_ / "Pemberlin.exe");
		fs::copy_file(Built_Path(PEMBERLIN_COM_PATH), bin_ / "Pemberlin.com");
		wchar_t path[32768];
		DWORD got = GetEnvironmentVariableW(L"PATH", path, 32768);
		old_path_ = std::wstring(path, got < 32768 ? got : 0);
		SetEnvironmentVariableW(L"PATH", bin_.path().c_str());
	}

	void TearDown() override
	{
		test_fakes::Kill_All(work_.path());
		SetEnvironmentVariableW(L"PATH", old_path_.c_str());
	}

	// "" leaves the program out.
	void Provide(const std::string &name, const std::string &program)
	{
		if (!program.empty())
			fs::copy_file(Built_Path(program), bin_ / (name + ".exe"));
	}

	Run_Result Run(const std::string &program, const std::vector<std::string> &args)
	{
		Run_Options options;
		options.folder = work_.path();
		return Run_Program(files::Utf8((bin_ / program).wstring()), args, options);
	}

	Scratch_Folder work_;
	Scratch_Folder bin_;
	std::wstring old_path_;
};

// A stale BGL of an earlier run, which a run deletes before it starts the
// assembler.
const char kStaleBgl[] = "stale BGL of an earlier run";

// One command line, given to Pemberlin.exe and to Pemberlin.com in turn.
struct Answer_Row {
	const char *name;
	std::vector<std::string> args;
	int status;
	std::string scasm = SCASM_PATH;
	std::string corvane = CORVANE_PATH;
	// What fails_saying prints, where the row runs it.
	std::string said;
	// The MDL written by a run that succeeds.
	bool written = false;
};

class Same_Answer : public Com_Fixture, public testing::WithParamInterface<Answer_Row> {
protected:
	// The working folder as each run finds it: nothing of an earlier run.
	void Prepare_Work(const Answer_Row &row)
	{
		for (const fs::directory_entry &entry : fs::directory_iterator(work_.path()))
			fs::remove_all(entry.path());
		fs::copy_file(Built_Path(TEMPLATE_PATH), work_ / "Data.dat");
		fs::copy_file(Built_Path(SAMPLE_PATH), work_ / "sample.asm");
		Write_File(work_ / "Test.bgl", kStaleBgl);
		if (!row.said.empty())
			Write_File(work_ / "fake-output", row.said);
	}

	// A run, with the fakes it started gone before the next.
	Run_Result Run_In_Fresh_Work(const Answer_Row &row, const std::string &program)
	{
		Prepare_Work(row);
		Run_Result run = Run(program, row.args);
		EXPECT_TRUE(test_fakes::Within_Seconds(10, [&] {
			return test_fakes::All_Ended(work_.path());
		})) << program << " left a process of its run running";
		return run;
	}
};

// The same bytes on each stream and the same status: the console program
// writes through the same code to the same kind of handle.
TEST_P(Same_Answer, AsPemberlinExeWithStandardHandles)
{
	const Answer_Row &row = GetParam();
	Provide("Scasm", row.scasm);
	Provide("Corvane", row.corvane);

	Run_Result window_program = Run_In_Fresh_Work(row, "Pemberlin.exe");
	ASSERT_EQ(window_program.failure, "");
	bool window_program_wrote = fs::exists(work_ / "out.mdl");
	Run_Result console_program = Run_In_Fresh_Work(row, "Pemberlin.com");
	ASSERT_EQ(console_program.failure, "");

	EXPECT_EQ(window_program.status, row.status) << window_program.error;
	EXPECT_EQ(console_program.status, row.status) << console_program.error;
	EXPECT_EQ(console_program.output, window_program.output);
	EXPECT_EQ(console_program.error, window_program.error);
	EXPECT_FALSE(console_program.output.empty() && console_program.error.empty())
	    << "the row's programs printed nothing to compare";
	EXPECT_EQ(window_program_wrote, row.written);
	EXPECT_EQ(fs::exists(work_ / "out.mdl"), row.written);
}

INSTANTIATE_TEST_SUITE_P(
    Pemberlin, Same_Answer,
    testing::Values(
	Answer_Row{.name = "Converts",
		   .args = {"-c", "sample.asm", "out.mdl"},
		   .status = 0,
		   .written = true},
	Answer_Row{.name = "ConvertsKeepingTheBgl",
		   .args = {"--convert", "--keep", "sample.asm", "out.mdl"},
		   .status = 0,
		   .written = true},
	Answer_Row{.name = "RefusesAnEmptyOutput", .args = {"-c", "sample.asm", ""}, .status = 1},
	Answer_Row{.name = "FindsNoAssembler",
		   .args = {"-c", "sample.asm", "out.mdl"},
		   .status = 1,
		   .scasm = ""},
	Answer_Row{.name = "AssemblerFailsSaying",
		   .args = {"-c", "sample.asm", "out.mdl"},
		   .status = 1,
		   .scasm = test_fakes::Fake("fails_saying"),
		   .said = "first line\nsecond \xE2\x98\x83 beyond the code page\n"},
	Answer_Row{.name = "ConverterFailsSaying",
		   .args = {"-c", "sample.asm", "out.mdl"},
		   .status = 1,
		   .corvane = test_fakes::Fake("fails_saying"),
		   .said = "Corvane's own words\n"},
	Answer_Row{.name = "Help", .args = {"--help"}, .status = 0},
	Answer_Row{.name = "HelpTheWindowsWay", .args = {"/?"}, .status = 0},
	Answer_Row{.name = "Version", .args = {"--version"}, .status = 0},
	Answer_Row{.name = "UnknownOption", .args = {"-x"}, .status = 2},
	Answer_Row{.name = "ConvertWithoutOutput", .args = {"-c", "sample.asm"}, .status = 2},
	Answer_Row{.name = "TooManyArguments", .args = {"a", "b", "c"}, .status = 2}),
    [](const testing::TestParamInfo<Answer_Row> &info) { return info.param.name; });

// The form Pemberlin.exe shows from `path`, once it shows one.
struct Form_Look {
	fs::path program;
	HWND found = nullptr;
};

bool Is_Program(DWORD process_id, const fs::path &program)
{
	HANDLE process =
	    OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
	if (process == nullptr)
		return false;
	wchar_t image[32768];
	DWORD size = 32768;
	bool named = QueryFullProcessImageNameW(process, 0, image, &size);
	CloseHandle(process);
	std::error_code error;
	return named && fs::equivalent(fs::path(std::wstring(image, size)), program, error);
}

BOOL CALLBACK Look_At(HWND window, LPARAM data)
{
	auto *look = reinterpret_cast<Form_Look *>(data);
	wchar_t name[64] = {};
	GetClassNameW(window, name, 64);
	DWORD process = 0;
	GetWindowThreadProcessId(window, &process);
	if (std::wstring(name) != L"Pemberlin.TForm1" || !IsWindowVisible(window) ||
	    !Is_Program(process, look->program))
		return TRUE;
	look->found = window;
	return FALSE;
}

HWND Find_Form_Of(const fs::path &program)
{
	Form_Look look{program};
	test_fakes::Within_Seconds(60, [&] {
		EnumWindows(Look_At, reinterpret_cast<LPARAM>(&look));
		return look.found != nullptr;
	});
	return look.found;
}

std::string Text_Of(HWND window)
{
	wchar_t text[1024] = {};
	SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
	return files::Utf8(text);
}

// Closes the form as its close box does; returns the window program's
// exit status once it ended, or -1.
long Close_Form(HWND form)
{
	DWORD process_id = 0;
	GetWindowThreadProcessId(form, &process_id);
	HANDLE process =
	    OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
	PostMessageW(form, WM_CLOSE, 0, 0);
	if (process == nullptr)
		return -1;
	DWORD status = 1;
	bool ended = WaitForSingleObject(process, 60000) == WAIT_OBJECT_0 &&
		     GetExitCodeProcess(process, &status);
	if (!ended)
		TerminateProcess(process, 1);
	CloseHandle(process);
	return ended ? static_cast<long>(status) : -1;
}

// A command line without --convert: Pemberlin.com has started the window
// with the same arguments, and ended, before the test looks for it.
struct Window_Row {
	const char *name;
	std::vector<std::string> args;
	const char *source;
	const char *output;
};

class Opens_The_Window : public Com_Fixture, public testing::WithParamInterface<Window_Row> {
};

TEST_P(Opens_The_Window, WithTheSameArgumentsAndReturnsAtOnce)
{
	const Window_Row &row = GetParam();
	// Run_Program waits for the program's end and for its pipes to close:
	// it returns while the window is still open only if Pemberlin.com has
	// ended and handed the window none of its handles.
	Run_Result started = Run("Pemberlin.com", row.args);
	ASSERT_EQ(started.failure, "");
	EXPECT_EQ(started.status, 0) << started.error;
	EXPECT_EQ(started.output, "");
	EXPECT_EQ(started.error, "");

	HWND form = Find_Form_Of(bin_ / "Pemberlin.exe");
	ASSERT_NE(form, nullptr) << "no window of Pemberlin.exe beside Pemberlin.com";
	std::string source = Text_Of(GetDlgItem(form, TForm1::kEdit1));
	std::string output = Text_Of(GetDlgItem(form, TForm1::kEdit2));
	EXPECT_EQ(Close_Form(form), 0) << "the window did not end with status 0";
	EXPECT_EQ(source, row.source);
	EXPECT_EQ(output, row.output);
}

INSTANTIATE_TEST_SUITE_P(
    Pemberlin, Opens_The_Window,
    testing::Values(Window_Row{"Empty", {}, "", ""},
		    Window_Row{"SourceAndOutput", {"sample.asm", "sample.mdl"}, "sample.asm",
			       "sample.mdl"},
		    Window_Row{"BlanksAndQuotes",
			       {"my code.asm", "say \"hi\" \\.mdl"},
			       "my code.asm",
			       "say \"hi\" \\.mdl"},
		    Window_Row{"TrailingBackslashInQuotes", {"a folder\\", "-"}, "a folder\\", "-"},
		    Window_Row{"BeyondTheCodePage",
			       {"\xC3\x84rger \xE2\x98\x83.asm"},
			       "\xC3\x84rger \xE2\x98\x83.asm",
			       ""},
		    Window_Row{"DashesAfterTheEndOfOptions", {"--", "--help"}, "--help", ""}),
    [](const testing::TestParamInfo<Window_Row> &info) { return info.param.name; });

// Without Pemberlin.exe beside it, Pemberlin.com says so and fails: it
// never looks for one anywhere else.
TEST_F(Com_Fixture, WithoutTheWindowProgramSaysWhyAndFails)
{
	fs::remove(bin_ / "Pemberlin.exe");
	// One the PATH would find, in the working folder: never started.
	fs::copy_file(Built_Path(PEMBERLIN_PATH), work_ / "Pemberlin.exe");
	Run_Result run = Run("Pemberlin.com", {"sample.asm"});
	ASSERT_EQ(run.failure, "");
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(run.output, "");
	const std::string start = "Cannot start ";
	const std::string end = " for the window: " +
				testing_support::Reason_Of(ERROR_FILE_NOT_FOUND) + ".\r\n";
	ASSERT_TRUE(run.error.starts_with(start) && run.error.ends_with(end)) << run.error;
	fs::path named = testing_support::Utf8_Path(
	    run.error.substr(start.size(), run.error.size() - start.size() - end.size()));
	EXPECT_EQ(named.filename(), "Pemberlin.exe") << run.error;
	EXPECT_TRUE(fs::equivalent(named.parent_path(), bin_.path())) << run.error;
}

// The subsystem in a program's PE header: 3 a console program, 2 a window
// program; 0 if it cannot be read.
unsigned Read_Subsystem(const fs::path &program)
{
	std::ifstream in(program, std::ios::binary);
	std::uint32_t header_at = 0;
	in.seekg(0x3C);
	in.read(reinterpret_cast<char *>(&header_at), sizeof header_at);
	// "PE\0\0", the 20-byte file header, then the optional header, whose
	// subsystem is 68 bytes in for PE32 and PE32+ alike.
	std::uint16_t subsystem = 0;
	in.seekg(header_at + 4 + 20 + 68);
	in.read(reinterpret_cast<char *>(&subsystem), sizeof subsystem);
	return in ? subsystem : 0;
}

// A command prompt waits for a console program, and for a window program
// only with `start /wait` or in a batch file: Pemberlin.com is the one the
// prompt finds first, and must be a console program.
struct Subsystem_Row {
	const char *name;
	const char *program;
	unsigned subsystem;
	bool prompt_waits;
};

class Prompt_Waits : public Com_Fixture, public testing::WithParamInterface<Subsystem_Row> {
};

TEST_P(Prompt_Waits, ForTheConsoleProgramOnly)
{
	const Subsystem_Row &row = GetParam();
	EXPECT_EQ(Read_Subsystem(bin_ / row.program), row.subsystem);
	if (testing_support::Under_Wine())
		GTEST_SKIP() << "Wine runs no interactive command prompt for a test to type "
				"into: on Windows, open cmd in the unpacked folder, type `pemberlin -c "
				"sample.asm sample.mdl` and see the status line before the next prompt "
				"and `echo %ERRORLEVEL%` give the run's status (1 without Scasm.exe); "
				"typed `Pemberlin.exe -c ...`, the prompt comes back at once ("
			     << (row.prompt_waits ? "waits" : "does not wait") << " for "
			     << row.program << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Pemberlin, Prompt_Waits,
    testing::Values(Subsystem_Row{"ConsoleProgram", "Pemberlin.com", IMAGE_SUBSYSTEM_WINDOWS_CUI,
				  true},
		    Subsystem_Row{"WindowProgram", "Pemberlin.exe", IMAGE_SUBSYSTEM_WINDOWS_GUI,
				  false}),
    [](const testing::TestParamInfo<Subsystem_Row> &info) { return info.param.name; });

} // namespace
