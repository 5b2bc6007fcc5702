// Pemberlin.exe as started: its command line, read by the standard rule and
// in UTF-16, fills the fields; the texts it prints go to the standard
// handles its starter gave it.
#include "../expected_texts.h"
#include "files.h"
#include "scratch.h"
#include "main.h"
#include "test_fakes.h"
#include "window_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testing_support::Built_Path;
using testing_support::Run_Options;
using testing_support::Run_Program;
using testing_support::Scratch_Folder;

namespace {

const fs::path kPemberlin = Built_Path(PEMBERLIN_PATH);

// Passed through EnumWindows as its LPARAM: the caller sets the process to look for, and Look_At
// fills in the window, which stays null if there is no match.
struct Window_Of {
	DWORD process;
	HWND found;
};

// Returning TRUE asks for the next top-level window; FALSE ends the enumeration at the first
// visible one of the process. A hidden window doesn't count, so a match means that the program has
// really shown something.
BOOL CALLBACK Look_At(HWND window, LPARAM data)
{
	auto *look = reinterpret_cast<Window_Of *>(data);
	DWORD process = 0;
	GetWindowThreadProcessId(window, &process);
	if (process != look->process || !IsWindowVisible(window))
		return TRUE;
	look->found = window;
	return FALSE;
}

// The window a started program shows, once it shows it.
HWND Find_Window_Of(const PROCESS_INFORMATION &program)
{
	Window_Of look = {program.dwProcessId, nullptr};
	// The wait on the process doubles as the pause between looks: 3000 tries of 20 ms give about
	// 60 seconds. A program that ends before showing a window breaks out at once, and the result
	// is null.
	for (int tries = 0; tries < 3000 && look.found == nullptr; tries++) {
		if (WaitForSingleObject(program.hProcess, 20) == WAIT_OBJECT_0)
			break;
		// The return value is no use here, since EnumWindows also returns FALSE when the callback
		// stops it; look.found tells the outcome.
		EnumWindows(Look_At, reinterpret_cast<LPARAM>(&look));
	}
	return look.found;
}

// The arguments and the expected texts of Edit1 (source) and Edit2 (output) are UTF-8; the test
// widens the arguments before it builds the command line.
struct Fields_Row {
	const char *name;
	std::vector<std::string> args;
	const char *source;
	const char *output;
};

class Command_Line_Fields : public ::testing::TestWithParam<Fields_Row> {
};

TEST_P(Command_Line_Fields, FillTheFields)
{
	const Fields_Row &row = GetParam();
	std::vector<std::wstring> wide;
	for (const std::string &arg : row.args)
		wide.push_back(files::Wide(arg));
	// Kept in a named string because CreateProcessW may write into the command line it is given,
	// so a constant buffer won't do.
	std::wstring line = files::Make_Command_Line(kPemberlin.wstring(), wide);
	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	PROCESS_INFORMATION program = {};
	ASSERT_TRUE(files::Create_Process(kPemberlin.c_str(), line.data(), false, 0, nullptr,
					  &startup, &program));
	HWND window = Find_Window_Of(program);
	// Not an ASSERT: leaving here would skip the code below that ends the process and closes its
	// handles.
	EXPECT_NE(window, nullptr);
	if (window != nullptr) {
		EXPECT_EQ(Text_Of(GetDlgItem(window, TForm1::kEdit1)), row.source);
		EXPECT_EQ(Text_Of(GetDlgItem(window, TForm1::kEdit2)), row.output);
		PostMessageW(window, WM_CLOSE, 0, 0);
	} else {
		// Without a window there is nothing to close, and the endless wait below would hang on a
		// program still running.
		TerminateProcess(program.hProcess, 1);
	}
	WaitForSingleObject(program.hProcess, INFINITE);
	// Starts as a failure, so that a failed GetExitCodeProcess can't pass for the expected 0.
	DWORD status = 1;
	GetExitCodeProcess(program.hProcess, &status);
	EXPECT_EQ(status, 0u);
	CloseHandle(program.hThread);
	CloseHandle(program.hProcess);
}

// In the last row "--" ends the options, so "--help" lands in Edit1 as a source name instead of
// printing the usage. "my code.asm" checks that an argument with a space arrives as one.
INSTANTIATE_TEST_SUITE_P(
    Pemberlin, Command_Line_Fields,
    ::testing::Values(Fields_Row{"None", {}, "", ""},
		      Fields_Row{"SourceOnly", {"sample.asm"}, "sample.asm", ""},
		      Fields_Row{"Both", {"my code.asm", "out.mdl"}, "my code.asm", "out.mdl"},
		      Fields_Row{"BeyondTheCodePage",
				 {"\xC3\x84rger \xE2\x98\x83.asm", "-"},
				 "\xC3\x84rger \xE2\x98\x83.asm",
				 "-"},
		      Fields_Row{"DashesAfterTheEndOfOptions", {"--", "--help"}, "--help", ""}),
    [](const ::testing::TestParamInfo<Fields_Row> &info) { return info.param.name; });

// The two texts are prefixes, except that an empty one means the stream must stay empty.
struct Text_Row {
	const char *name;
	std::vector<std::string> args;
	int status;
	std::string output; // how standard output starts
	std::string error;  // how standard error starts
};

class Command_Line_Texts : public ::testing::TestWithParam<Text_Row> {
};

// A window program still writes to the handles it was given: here, pipes.
TEST_P(Command_Line_Texts, GoToTheStandardHandlesWithTheirStatus)
{
	const Text_Row &row = GetParam();
	Scratch_Folder folder;
	Run_Options options;
	options.folder = folder.path();
	auto run = Run_Program(files::Utf8(kPemberlin.wstring()), row.args, options);
	ASSERT_EQ(run.failure, "");
	EXPECT_EQ(run.status, row.status);
	// Cuts the output to the length of the expected prefix; output shorter than that stays as it
	// is and fails the comparison.
	EXPECT_EQ(run.output.substr(0, std::string(row.output).size()), row.output) << run.output;
	EXPECT_EQ(run.error.substr(0, std::string(row.error).size()), row.error) << run.error;
	// An empty prefix matches any output, so these two checks are what catch stray text: "Version"
	// expects no error text, and "UnknownOption" nothing on standard output.
	EXPECT_EQ(run.output.empty(), std::string(row.output).empty()) << run.output;
	EXPECT_EQ(run.error.empty(), std::string(row.error).empty()) << run.error;
}

INSTANTIATE_TEST_SUITE_P(
    Pemberlin, Command_Line_Texts,
    ::testing::Values(
	Text_Row{"Help", {"--help"}, 0,
		 expected::Usage("\r\n") + "Opens the",
		 ""},
	// Windows' own way to ask, rather than a source named "/?".
	Text_Row{"HelpTheWindowsWay", {"/?"}, 0, expected::Usage("\r\n") + "Opens the", ""},
	Text_Row{"Version", {"--version"}, 0, "Pemberlin 1.0, a window for Scasm and Corvane", ""},
	Text_Row{"UnknownOption", {"-x"}, 2, "",
		 expected::Command_Line_Refused("unknown option -x", "\r\n")},
	Text_Row{"TooManyArguments", {"a", "b", "c"}, 2, "",
		 expected::Command_Line_Refused("too many arguments", "\r\n")}),
    [](const ::testing::TestParamInfo<Text_Row> &info) { return info.param.name; });

// Pemberlin.exe ended from outside (Task Manager's End task) while its run
// is under way: the assembler and the converter end with it, and the next
// run in the folder converts its own source.
struct End_Row {
	const char *name;
	const char *scasm;
	const char *corvane;
	// Ended once the fakes have started this many processes.
	size_t processes;
};

class Ended_From_Outside : public ::testing::TestWithParam<End_Row> {};

TEST_P(Ended_From_Outside, TakesTheRunWithIt)
{
	const End_Row &row = GetParam();
	Scratch_Folder folder;
	// Found beside Pemberlin.exe, before any other.
	fs::copy_file(kPemberlin, folder / "Pemberlin.exe");
	fs::copy_file(testing_support::Utf8_Path(test_fakes::Fake(row.scasm)), folder / "Scasm.exe");
	fs::copy_file(testing_support::Utf8_Path(test_fakes::Fake(row.corvane)),
		      folder / "Corvane.exe");
	fs::copy_file(Built_Path(TEMPLATE_PATH), folder / "Data.dat");
	std::wstring program = (folder / "Pemberlin.exe").wstring();
	std::wstring line = files::Make_Command_Line(program, {L"src.asm", L"out.mdl"});
	STARTUPINFOW startup = {};
	startup.cb = sizeof startup;
	PROCESS_INFORMATION window = {};
	ASSERT_TRUE(files::Create_Process(program.c_str(), line.data(), false, 0,
					  folder.path().c_str(), &startup, &window));
	HWND form = Find_Window_Of(window);
	bool under_way = false;
	if (form != nullptr) {
		// Posted, since a sent message would hold this test until the other process had handled
		// the click.
		PostMessageW(form, WM_COMMAND, MAKEWPARAM(TForm1::kButton1, BN_CLICKED),
			     reinterpret_cast<LPARAM>(GetDlgItem(form, TForm1::kButton1)));
		for (int tries = 0; tries < 6000 && !under_way; tries++) {
			// The count must match exactly: with 1 the assembler alone has started, with 2 the
			// converter has followed it. Polling every 10 ms, up to 6000 times, allows about a
			// minute.
			under_way = test_fakes::Recorded(folder.path()).size() == row.processes;
			Sleep(10);
		}
	}
	// TerminateProcess runs none of the program's own clean-up, so the children can't rely on its
	// closing code to end them. It comes before the assertions so that a failed one leaves no
	// window or open handle behind.
	TerminateProcess(window.hProcess, 1);
	WaitForSingleObject(window.hProcess, INFINITE);
	CloseHandle(window.hThread);
	CloseHandle(window.hProcess);
	ASSERT_NE(form, nullptr) << "the window never showed";
	ASSERT_TRUE(under_way) << "the run never got that far";

	// The children may end slightly later than their parent, so they get about 2 seconds (200
	// tries of 10 ms).
	bool gone = false;
	for (int tries = 0; tries < 200 && !gone; tries++) {
		gone = test_fakes::All_Ended(folder.path());
		Sleep(10);
	}
	EXPECT_TRUE(gone) << "a process of the run outlived Pemberlin.exe";

	// The built programs replace the fakes under the same names, so the next run really converts.
	// Windows refuses to delete a running program's file, and fs::remove would then throw.
	fs::remove(folder / "Scasm.exe");
	fs::remove(folder / "Corvane.exe");
	fs::copy_file(Built_Path(SCASM_PATH), folder / "Scasm.exe");
	fs::copy_file(Built_Path(CORVANE_PATH), folder / "Corvane.exe");
	fs::copy_file(Built_Path(SAMPLE_PATH), folder / "sample.asm");
	Run_Options options;
	options.folder = folder.path();
	auto next = Run_Program(files::Utf8(program), {"-c", "sample.asm", "next.mdl"}, options);
	EXPECT_EQ(next.status, 0) << next.error;
	// Compared with a conversion made separately from the same sample, so anything the ended run
	// left behind that reached the result would show as a difference.
	EXPECT_EQ(testing_support::Read_File(folder / "next.mdl"),
		  testing_support::Mdl_By_Hand(
		      files::Utf8(Built_Path(SCASM_PATH).wstring()),
		      files::Utf8(Built_Path(CORVANE_PATH).wstring()), Built_Path(TEMPLATE_PATH),
		      testing_support::Read_Text(Built_Path(SAMPLE_PATH)).value_or("")));
}

// The first row stops while the assembler hangs, before any converter starts; in the second the
// assembler finishes and the hanging converter is the second process.
INSTANTIATE_TEST_SUITE_P(
    Pemberlin, Ended_From_Outside,
    ::testing::Values(End_Row{"WhileTheAssemblerRuns", "scasm_hang", "corvane_hang", 1},
		      End_Row{"WhileTheConverterRuns", "scasm_late", "corvane_hang", 2}),
    [](const ::testing::TestParamInfo<End_Row> &info) { return info.param.name; });

} // namespace
