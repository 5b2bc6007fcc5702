// Pemberlin --convert as a terminal, a shell loop or an editor's build key
// runs it: the real program, with no display, copied beside the fake
// assemblers and converters in a scratch folder. The same table runs on
// Linux and on Windows (under Wine); the rows that send a signal are
// Linux's, and Windows has a Ctrl+C of its own.
#include "../expected_texts.h"
#include "files.h"
#include "platform.h"
#include "scratch.h"
#include "test_fakes.h"

#include "fake.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing_support::Background_Program;
using testing_support::Built_Path;
using testing_support::Finish_Program;
using testing_support::Read_File;
using testing_support::Read_Text;
using testing_support::Run_Options;
using testing_support::Run_Program;
using testing_support::Run_Result;
using testing_support::Scratch_Folder;
using testing_support::Utf8_Of;
using testing_support::Write_File;


namespace {

// What a program wrote, with Windows' line ends as "\n".
std::string Plain(std::string text)
{
	for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
		text.erase(at, 1);
	return text;
}

void Sleep_Ms(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

using test_fakes::Fake;
using test_fakes::Has_Ended;
using test_fakes::Within_Seconds;

// A working folder with the template, and beside it a folder of programs:
// a copy of Pemberlin, which looks for its programs beside itself first,
// and the assembler and converter each row puts there. The PATH holds that
// folder alone, so that nothing of the machine's is found.
class Console_Fixture : public testing::Test {
protected:
	void SetUp() override
	{
		fs::copy_file(Built_Path(TEMPLATE_PATH), work_.path() / "Data.dat");
		fs::copy_file(Built_Path(PEMBERLIN_PATH), pemberlin_);
#ifdef _WIN32
		testing_support::Start_Wine_Desktop();
		wchar_t path[32768];
		DWORD got = GetEnvironmentVariableW(L"PATH", path, 32768);
		old_path_ = std::wstring(path, got < 32768 ? got : 0);
		SetEnvironmentVariableW(L"PATH", bin_.path().c_str());
#else
		const char *path = getenv("PATH");
		old_path_ = path ? path : "";
		setenv("PATH", bin_.path().c_str(), 1);
		// No display of any kind: a window made by mistake fails at once.
		for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
			unsetenv(name);
#endif
	}

	void TearDown() override
	{
		test_fakes::Kill_All(work_.path());
#ifdef _WIN32
		SetEnvironmentVariableW(L"PATH", old_path_.c_str());
#else
		setenv("PATH", old_path_.c_str(), 1);
#endif
	}

	// Wine makes no symbolic links, and a Windows user copies the program
	// anyway; "" leaves the program out.
	void Provide(const std::string &name, const std::string &program)
	{
		if (program.empty())
			return;
		fs::path placed = bin_.path() / (name + PROGRAM_SUFFIX);
#ifdef _WIN32
		fs::copy_file(Built_Path(program), placed);
#else
		fs::create_symlink(program, placed);
#endif
	}

	// The program under that name replaced, for a later run.
	void Provide_Again(const std::string &name, const std::string &program)
	{
		fs::remove(bin_.path() / (name + PROGRAM_SUFFIX));
		Provide(name, program);
	}

	Run_Result Run(const std::vector<std::string> &args, bool stdout_closed = false)
	{
		Run_Options options;
		options.folder = work_.path();
		options.stdout_closed = stdout_closed;
		return Run_Program(pemberlin_.string(), args, options);
	}

	// The sample converted as a user does it by hand, in a folder of its
	// own: the assembler, then the converter.
	static testing_support::Bytes Sample_By_Hand()
	{
		return testing_support::Mdl_By_Hand(
		    SCASM_PATH, CORVANE_PATH, Built_Path(TEMPLATE_PATH),
		    Read_Text(Built_Path(EXAMPLES_DIR "/sample.asm")).value_or(""));
	}

	// Nothing of an earlier run is left to write into the next one's
	// files: a run with the real programs converts its own source.
	void Expect_Next_Run_Converts()
	{
		fs::path work = work_.path();
		Provide_Again("Scasm", SCASM_PATH);
		Provide_Again("Corvane", CORVANE_PATH);
		fs::copy_file(Built_Path(EXAMPLES_DIR "/sample.asm"), work / "sample.asm",
			      fs::copy_options::overwrite_existing);
		Run_Result next = Run({"-c", "sample.asm", "next.mdl"});
		EXPECT_EQ(next.status, 0) << next.error;
		EXPECT_EQ(Read_File(work / "next.mdl"), Sample_By_Hand());
	}

	// `pemberlin -c a.asm a.mdl` and `pemberlin -c b.asm b.mdl` started
	// together in the working folder, `rounds` times: each ends with
	// status 0 and leaves its own source's MDL, byte for byte; `also` then
	// looks further at both runs.
	template <typename Also>
	void Run_Together(int rounds, const std::map<std::string, testing_support::Bytes> &reference,
			  Also also)
	{
		fs::path work = work_.path();
		for (int round = 0; round < rounds; ++round) {
			fs::remove(work / "a.mdl");
			fs::remove(work / "b.mdl");
			Background_Program a(Utf8_Of(pemberlin_), {"-c", "a.asm", "a.mdl"}, work);
			Background_Program b(Utf8_Of(pemberlin_), {"-c", "b.asm", "b.mdl"}, work);
			ASSERT_TRUE(a.Started() && b.Started());
			std::optional<int> a_status = a.Wait(60), b_status = b.Wait(60);
			ASSERT_EQ(a_status, 0) << "round " << round << ": " << a.Error_So_Far();
			ASSERT_EQ(b_status, 0) << "round " << round << ": " << b.Error_So_Far();
			EXPECT_EQ(Read_File(work / "a.mdl"), reference.at("a")) << "round " << round;
			EXPECT_EQ(Read_File(work / "b.mdl"), reference.at("b")) << "round " << round;
			also(a, b);
		}
	}

	// Gone, and nothing of them writes any more: told to now, a process of
	// the run left over would write "late".
	void Expect_Fakes_Gone()
	{
		fs::path work = work_.path();
		EXPECT_TRUE(Within_Seconds(10, [&] { return test_fakes::All_Ended(work); }))
		    << "a process of the run is still running";
		Write_File(work / "fake-go", "");
		Sleep_Ms(200);
		EXPECT_FALSE(fs::exists(work / "late")) << "a process of the run wrote again";
	}

	Scratch_Folder work_;
	Scratch_Folder bin_;
	fs::path pemberlin_ = bin_.path() / ("Pemberlin" PROGRAM_SUFFIX);
#ifdef _WIN32
	std::wstring old_path_;
#else
	std::string old_path_;
#endif
};

// A stale BGL of an earlier run, which a run deletes before it starts the
// assembler, and a refusal leaves alone.
const char kStaleBgl[] = "stale BGL of an earlier run";

// "{own}": the folder of the Pemberlin that ran, the row's program folder.
const std::string kNoScasm = expected::Scasm_Not_Found("{own}");
const std::string kNoCorvane = expected::Not_Found("Corvane");
const char kStandIn[] = "Scasm stand-in: 12 bytes assembled, no errors";
const std::string kTemplateNotAFile = expected::Template_Not_A_File("{folder}");
// Why a template held from the run cannot be read: on Windows another
// opener shares nothing, on Linux its mode lets nobody read it.
#ifdef _WIN32
const std::string kUnreadable = testing_support::Reason_Of(ERROR_SHARING_VIOLATION);
#else
const std::string kUnreadable = std::strerror(EACCES);
#endif
using expected::Command_Line_Refused;

// One run of `Pemberlin ARGS` in a working folder holding the template,
// the sample source and a stale Test.bgl: what it prints, its exit status
// and what it leaves.
struct Console_Row {
	const char *name;
	std::vector<std::string> args;
	int status = 0;
	// All of standard output and standard error, as lines.
	std::string output;
	std::string error;
	std::string scasm = SCASM_PATH;
	std::string corvane = CORVANE_PATH;
	// Standard error need only start with `error`: it names the scratch
	// folder.
	bool error_is_start = false;
	// The log the fake writes, where it takes one, and what it says.
	const char *log = nullptr;
	std::optional<std::string> said;
	// What stands in the template's place.
	enum class Data_Dat { kept, missing, a_folder, a_fifo, unreadable, link_nowhere };
	Data_Dat data_dat = Data_Dat::kept;
	// A template where an install puts one beside the program.
	bool installed = false;
	// Pemberlin in a folder whose name fills most of a line of the box.
	bool deep_folder = false;
	// Standard error as `error` has it, where "{folder}" stands for a
	// spelling of the working folder, "{installed}" for one of the
	// installed template and "{own}" for Pemberlin's own folder.
	bool error_names_paths = false;
	// The MDL written, and the same as the chain by hand writes.
	bool written = false;
	bool by_hand = false;
	// Standard output a pipe that nobody reads.
	bool stdout_closed = false;
	// Test.bgl afterwards: the stale one, the assembler's, or none.
	enum class Bgl { stale, fresh, none } bgl = Bgl::none;
	// Scaerror.log afterwards.
	bool log_left = true;
};

// Whether `named` is `path`, or its beginning and end with "…" in place of
// its middle, as the box shortens a path too long for its line.
bool Names_Path(const std::string &named, const fs::path &path)
{
	const std::string ellipsis = "\u2026";
	size_t cut = named.find(ellipsis);
	std::error_code error;
	if (cut == std::string::npos)
		return fs::equivalent(testing_support::Utf8_Path(named), path, error);
	std::string whole = Utf8_Of(fs::weakly_canonical(path, error));
	std::string head = named.substr(0, cut), tail = named.substr(cut + ellipsis.size());
	return whole.size() > head.size() + tail.size() && whole.starts_with(head) &&
	       whole.ends_with(tail);
}

// Whether `text` reads as `pattern`, where each "{NAME}" stands for some
// spelling of the path `paths` gives for NAME: the words between the marks
// as they are, each path found by what follows it.
testing::AssertionResult Reads_As(const std::string &text, const std::string &pattern,
				  const std::map<std::string, fs::path> &paths)
{
	size_t at = 0, from = 0;
	for (size_t open; (open = pattern.find('{', from)) != std::string::npos;) {
		size_t close = pattern.find('}', open);
		std::string words = pattern.substr(from, open - from);
		if (text.compare(at, words.size(), words) != 0)
			return testing::AssertionFailure() << text << "\ndoes not read as\n" << pattern;
		at += words.size();
		from = close + 1;
		std::string after = pattern.substr(from, pattern.find('{', from) - from);
		size_t end = after.empty() ? text.size() : text.find(after, at);
		if (end == std::string::npos)
			return testing::AssertionFailure() << text << "\ndoes not read as\n" << pattern;
		std::string named = text.substr(at, end - at);
		if (!Names_Path(named, paths.at(pattern.substr(open + 1, close - open - 1))))
			return testing::AssertionFailure() << named << " is not the path meant in " << text;
		at = end;
	}
	if (text.substr(at) != pattern.substr(from))
		return testing::AssertionFailure() << text << "\ndoes not read as\n" << pattern;
	return testing::AssertionSuccess();
}

class Console_Test : public Console_Fixture, public testing::WithParamInterface<Console_Row> {
protected:
	// What the row puts in the template's place; "" or why it cannot be
	// put so here.
	std::string Replace_Template(Console_Row::Data_Dat data_dat)
	{
		fs::path data = work_.path() / "Data.dat";
		switch (data_dat) {
		case Console_Row::Data_Dat::kept:
			return "";
		case Console_Row::Data_Dat::missing:
			fs::remove(data);
			return "";
		case Console_Row::Data_Dat::a_folder:
			fs::remove(data);
			fs::create_directory(data);
			return "";
		case Console_Row::Data_Dat::a_fifo:
			fs::remove(data);
#ifdef _WIN32
			return "Windows makes no FIFO in a folder";
#else
			return mkfifo(data.c_str(), 0644) == 0 ? "" : std::strerror(errno);
#endif
		case Console_Row::Data_Dat::unreadable:
			return Keep_Unreadable(data);
		case Console_Row::Data_Dat::link_nowhere:
			fs::remove(data);
			return testing_support::Make_Link_Nowhere(data, "gone.dat");
		}
		return "";
	}

	// The template kept from the run: on Windows by the test, which holds
	// it and shares nothing; on Linux by its mode, the run as nobody where
	// the test is root, in folders nobody may search.
	std::string Keep_Unreadable(const fs::path &data)
	{
#ifdef _WIN32
		holder_.emplace(data);
		return holder_->Why_Not();
#else
		testing_support::Set_File_Mode(data, 0);
		if (geteuid() == 0) {
			testing_support::Set_File_Mode(work_.path(), 0755);
			testing_support::Set_File_Mode(bin_.path(), 0755);
			as_nobody_ = true;
		}
#endif
		return "";
	}

	// A template where an install puts one, beside the copy of Pemberlin
	// that then runs; returns that template.
	fs::path Install_Template()
	{
#ifdef _WIN32
		fs::path installed = bin_.path() / "Data.dat";
#else
		fs::path prefix = bin_.path() / "prefix";
		fs::path installed = prefix / "share" / "pemberlin" / "Data.dat";
		fs::create_directories(prefix / "bin");
		fs::create_directories(installed.parent_path());
		pemberlin_ = prefix / "bin" / "Pemberlin";
		fs::copy_file(Built_Path(PEMBERLIN_PATH), pemberlin_);
#endif
		fs::copy_file(Built_Path(TEMPLATE_PATH), installed);
		return installed;
	}

	Run_Result Run_As_Row(const Console_Row &row)
	{
#ifndef _WIN32
		if (as_nobody_) {
			constexpr uid_t kNobody = 65534;
			Run_Options options;
			options.folder = work_.path();
			options.uid = options.gid = kNobody;
			return Run_Program(pemberlin_.string(), row.args, options);
		}
#endif
		return Run(row.args, row.stdout_closed);
	}

#ifdef _WIN32
	std::optional<testing_support::Held_File> holder_;
#else
	bool as_nobody_ = false;
#endif
};

TEST_P(Console_Test, PrintsAndLeavesWhatTheWindowWould)
{
	const Console_Row &row = GetParam();
	fs::path work = work_.path();
	Provide("Scasm", row.scasm);
	Provide("Corvane", row.corvane);
	fs::copy_file(Built_Path(EXAMPLES_DIR "/sample.asm"), work / "sample.asm");
	Write_File(work / "Test.bgl", kStaleBgl);
	if (row.log)
		Write_File(work / "fake-log", row.log);
	if (row.said)
		Write_File(work / "fake-output", *row.said);
	fs::path installed = row.installed ? Install_Template() : fs::path();
	if (row.deep_folder) {
		fs::path deep = bin_.path() / std::string(100, 'd');
		fs::create_directory(deep);
		pemberlin_ = deep / ("Pemberlin" PROGRAM_SUFFIX);
		fs::copy_file(Built_Path(PEMBERLIN_PATH), pemberlin_);
	}
	if (std::string why_not = Replace_Template(row.data_dat); !why_not.empty())
		GTEST_SKIP() << why_not;

	Run_Result run = Run_As_Row(row);
#ifdef _WIN32
	holder_.reset();
#endif
	ASSERT_EQ(run.failure, "");
	EXPECT_EQ(run.status, row.status) << run.error;
	EXPECT_EQ(Plain(run.output), row.output);
	if (row.error_is_start)
		EXPECT_EQ(Plain(run.error).substr(0, row.error.size()), row.error) << run.error;
	else if (row.error_names_paths)
		EXPECT_TRUE(Reads_As(Plain(run.error), row.error,
				     {{"folder", work},
				      {"installed", installed},
				      {"own", pemberlin_.parent_path()}}));
	else
		EXPECT_EQ(Plain(run.error), row.error);

	EXPECT_EQ(fs::exists(work / "out.mdl"), row.written);
	if (row.by_hand) {
		EXPECT_EQ(Read_File(work / "out.mdl"), Sample_By_Hand())
		    << "not the MDL that the chain by hand writes";
	}
	// The assembler writes test.bgl, which on Linux is another file.
	std::optional<std::string> bgl = Read_Text(work / "test.bgl");
	if (!bgl)
		bgl = Read_Text(work / "Test.bgl");
	switch (row.bgl) {
	case Console_Row::Bgl::stale:
		EXPECT_EQ(bgl, kStaleBgl);
		break;
	case Console_Row::Bgl::fresh:
		ASSERT_TRUE(bgl.has_value());
		EXPECT_NE(*bgl, kStaleBgl);
		break;
	case Console_Row::Bgl::none:
		EXPECT_FALSE(bgl.has_value()) << "Test.bgl left behind";
		break;
	}
	EXPECT_EQ(fs::exists(work / "Scaerror.log"), row.log_left);
	// The folder's lock goes with the run that took it, as the run ends.
	EXPECT_FALSE(fs::exists(work / "Pemberlin.lock")) << "the run left its lock";
	Expect_Fakes_Gone();
}

using Bgl = Console_Row::Bgl;

std::string Lines(std::initializer_list<std::string> lines)
{
	std::string text;
	for (const std::string &line : lines)
		text += line + "\n";
	return text;
}

INSTANTIATE_TEST_SUITE_P(
    Convert, Console_Test,
    testing::Values(
	Console_Row{.name = "converts",
		    .args = {"--convert", "sample.asm", "out.mdl"},
		    .output = Lines({kStandIn}),
		    .written = true,
		    .by_hand = true},
	Console_Row{.name = "keeps_the_bgl",
		    .args = {"-c", "--keep", "sample.asm", "out.mdl"},
		    .output = Lines({kStandIn}),
		    .written = true,
		    .by_hand = true,
		    .bgl = Bgl::fresh},
	// Convert's refusals, before anything is deleted or started.
	Console_Row{.name = "no_source",
		    .args = {"-c", "", "out.mdl"},
		    .status = 1,
		    .error = Lines({expected::kNoSource}),
		    .bgl = Bgl::stale,
		    .log_left = false},
	Console_Row{.name = "no_output",
		    .args = {"-c", "sample.asm", ""},
		    .status = 1,
		    .error = Lines({expected::kNoOutput}),
		    .bgl = Bgl::stale,
		    .log_left = false},
	Console_Row{.name = "output_is_the_source",
		    .args = {"-c", "sample.asm", "SAMPLE.ASM"},
		    .status = 1,
		    .error = Lines({expected::Output_Other_Than_The_Source()}),
		    .bgl = Bgl::stale,
		    .log_left = false},
	Console_Row{.name = "output_is_the_template",
		    .args = {"-c", "sample.asm", "Data.dat"},
		    .status = 1,
		    .error = Lines({expected::Output_Other_Than("Data.dat")}),
		    .bgl = Bgl::stale,
		    .log_left = false},
	Console_Row{.name = "output_is_the_bgl",
		    .args = {"-c", "sample.asm", "test.BGL"},
		    .status = 1,
		    .error = Lines({expected::Output_Other_Than("Test.bgl")}),
		    .bgl = Bgl::stale,
		    .log_left = false},
	Console_Row{.name = "output_is_the_log",
		    .args = {"-c", "sample.asm", "scaerror.log"},
		    .status = 1,
		    .error = Lines({expected::Output_Other_Than("Scaerror.log")}),
		    .bgl = Bgl::stale,
		    .log_left = false},
	Console_Row{.name = "no_template",
		    .args = {"-c", "sample.asm", "out.mdl"},
		    .status = 1,
		    .error = expected::kNoTemplateIn,
		    .error_is_start = true,
		    .data_dat = Console_Row::Data_Dat::missing,
		    .bgl = Bgl::stale,
		    .log_left = false},
	// What stands there instead is named, not taken for a missing one.
	Console_Row{.name = "template_a_folder",
		    .args = {"-c", "sample.asm", "out.mdl"},
		    .status = 1,
		    .error = Lines({kTemplateNotAFile}),
		    .data_dat = Console_Row::Data_Dat::a_folder,
		    .error_names_paths = true,
		    .bgl = Bgl::stale,
		    .log_left = false},
	Console_Row{.name = "template_a_fifo",
		    .args = {"-c", "sample.asm", "out.mdl"},
		    .status = 1,
		    .error = Lines({kTemplateNotAFile}),
		    .data_dat = Console_Row::Data_Dat::a_fifo,
		    .error_names_paths = true,
		    .bgl = Bgl::stale,
		    .log_left = false},
	// The converter would say it was not found.
	Console_Row{.name = "template_unreadable",
		    .args = {"-c", "sample.asm", "out.mdl"},
		    .status = 1,
		    .error = Lines({expected::Template_Unreadable("{folder}", kUnreadable)}),
		    .data_dat = Console_Row::Data_Dat::unreadable,
		    .error_names_paths = true,
		    .bgl = Bgl::stale,
		    .log_left = false},
	// Where the install put one (PREFIX/share/pemberlin on Linux, beside
	// Pemberlin.exe on Windows), the message says which to copy.
	Console_Row{.name = "no_template_but_an_installed_one",
		    .args = {"-c", "sample.asm", "out.mdl"},
		    .status = 1,
		    .error = Lines({expected::No_Template("{folder}", "{installed}")}),
		    .data_dat = Console_Row::Data_Dat::missing,
		    .installed = true,
		    .error_names_paths = true,
		    .bgl = Bgl::stale,
		    .log_left = false},
	// As for a missing one, the installed template is offered.
	Console_Row{.name = "template_a_link_that_leads_nowhere",
		    .args = {"-c", "sample.asm", "out.mdl"},
		    .status = 1,
		    .error = Lines({expected::Template_A_Broken_Link("{folder}", "{installed}")}),
		    .data_dat = Console_Row::Data_Dat::link_nowhere,
		    .installed = true,
		    .error_names_paths = true,
		    .bgl = Bgl::stale,
		    .log_left = false},
	Console_Row{.name = "no_assembler",
		    .args = {"-c", "sample.asm", "out.mdl"},
		    .status = 1,
		    .error = Lines({kNoScasm}),
		    .scasm = "",
		    .error_names_paths = true,
		    .log_left = false},
	// Too long for the line, the folder is shortened in its middle: where
	// to put the assembler is still said whole.
	Console_Row{.name = "no_assembler_beside_a_pemberlin_deep_down",
		    .args = {"-c", "sample.asm", "out.mdl"},
		    .status = 1,
		    .error = Lines({kNoScasm}),
		    .scasm = "",
		    .deep_folder = true,
		    .error_names_paths = true,
		    .log_left = false},
	// The assembler's failures: the status where there is a log, and the
	// box's message.
	Console_Row{.name = "assembler_writes_nothing",
		    .args = {"-c", "sample.asm", "out.mdl"},
		    .status = 1,
		    .error = Lines({expected::kNoLog, expected::Exit_Status(1)}),
		    .scasm = Fake("scasm_silent"),
		    .log_left = false},
	Console_Row{.name = "assembler_writes_no_bgl",
		    .args = {"-c", "sample.asm", "out.mdl"},
		    .status = 1,
		    .output = Lines({"Fake Scasm: cannot open the source"}),
		    .error = Lines({expected::No_Bgl("Fake Scasm: cannot open the source"),
				    expected::Exit_Status(1)}),
		    .scasm = Fake("scasm_log_only")},
	// What others write reaches the terminal as text: every byte of it,
	// and no control that a terminal would obey.
	Console_Row{.name = "assemblers_words_with_a_zero_and_controls",
		    .args = {"-c", "sample.asm", "out.mdl"},
		    .status = 1,
		    .error = Lines({expected::kNoLog, expected::Exit_Status_Then(3), "first line", "second ^@ with a zero ^[[2J^[]0;t^G",
				    "third: the real error is here."}),
		    .scasm = Fake("fails_saying"),
		    .said = "first line\nsecond \0 with a zero \x1b[2J\x1b]0;t\x07\n"
			    "third: the real error is here\n"s,
		    .log_left = false},
	Console_Row{.name = "status_with_controls",
		    .args = {"-c", "sample.asm", "out.mdl"},
		    .output = Lines({"^[]0;owned^G^[[?1049hstatus M-^["}),
		    .scasm = Fake("scasm_late"),
		    .log = "\x1b]0;owned\x07\x1b[?1049hstatus \xc2\x9b\r\n",
		    .written = true},
	// Format characters too, which would reorder or break the line.
	Console_Row{.name = "assemblers_words_with_format_characters",
		    .args = {"-c", "sample.asm", "out.mdl"},
		    .status = 1,
		    .error = Lines({expected::kNoLog, expected::Exit_Status_Then(3),
				    "name <U+202E>gpj.exe<U+2028>next <U+2066>x<U+2069>",
				    "tag<U+E0041><U+E007F> joined a<U+200D>b."}),
		    .scasm = Fake("fails_saying"),
		    .said = "name \u202egpj.exe\u2028next \u2066x\u2069\n"
			    "tag\U000e0041\U000e007f joined a\u200db\n",
		    .log_left = false},
	Console_Row{.name = "status_with_format_characters",
		    .args = {"-c", "sample.asm", "out.mdl"},
		    .output = Lines({"status <U+202E>gpj.exe<U+2029> <U+200E><U+FEFF>"}),
		    .scasm = Fake("scasm_late"),
		    .log = "status \u202egpj.exe\u2029 \u200e\ufeff\r\n",
		    .written = true},
	Console_Row{.name = "unknown_option_with_controls",
		    .args = {"-c", "--\x1b[2J", "sample.asm", "out.mdl"},
		    .status = 2,
		    .error = Command_Line_Refused("unknown option --^[[2J"),
		    .bgl = Bgl::stale,
		    .log_left = false},
	// The status is one line, even where the log's first line holds a
	// line feed of its own.
	Console_Row{.name = "status_is_one_line",
		    .args = {"-c", "sample.asm", "out.mdl"},
		    .output = Lines({"Fake Scasm: first"}),
		    .scasm = Fake("scasm_late"),
		    .log = "Fake Scasm: first\nsecond\r\n",
		    .written = true},
	// The converter's failures: its message as the box shows it, and
	// Test.bgl left to look into.
	Console_Row{.name = "converter_fails",
		    .args = {"-c", "sample.asm", "no-such-folder/out.mdl"},
		    .status = 1,
		    .output = Lines({kStandIn}),
		    .error = Lines({expected::Cannot_Be_Written("no-such-folder/out.mdl",
							 expected::No_Such_Folder())}),
		    .bgl = Bgl::fresh},
	Console_Row{.name = "no_converter",
		    .args = {"-c", "sample.asm", "out.mdl"},
		    .status = 1,
		    .output = Lines({kStandIn}),
		    .error = Lines({kNoCorvane}),
		    .corvane = "",
		    .bgl = Bgl::fresh},
	// An assembler that released its files and lingers on is ended once
	// the run is over.
	Console_Row{.name = "assembler_lingers",
		    .args = {"-c", "sample.asm", "out.mdl"},
		    .output = Lines({"Fake Scasm: lingering"}),
		    .scasm = Fake("scasm_linger"),
		    .written = true},
	// A status that cannot be written fails the run, which still ends
	// as it would have, and keeps Test.bgl as a failed run does.
	Console_Row{.name = "status_unwritten",
		    .args = {"-c", "sample.asm", "out.mdl"},
		    .status = 1,
		    .error = expected::kStatusUnwritten,
		    .error_is_start = true,
		    .written = true,
		    .by_hand = true,
		    .stdout_closed = true,
		    .bgl = Bgl::fresh},
	// A wrong command line: the usage, and nothing run.
	Console_Row{.name = "convert_without_output",
		    .args = {"--convert", "sample.asm"},
		    .status = 2,
		    .error = Command_Line_Refused("--convert needs a source and an output"),
		    .bgl = Bgl::stale,
		    .log_left = false},
	Console_Row{.name = "keep_without_convert",
		    .args = {"--keep", "sample.asm", "out.mdl"},
		    .status = 2,
		    .error = Command_Line_Refused("--keep goes with --convert"),
		    .bgl = Bgl::stale,
		    .log_left = false},
	Console_Row{.name = "convert_three_paths",
		    .args = {"-c", "sample.asm", "out.mdl", "more"},
		    .status = 2,
		    .error = Command_Line_Refused("too many arguments"),
		    .bgl = Bgl::stale,
		    .log_left = false}
#ifndef _WIN32
	// The converter's own standard output is not Pemberlin's.
	, Console_Row{.name = "output_is_standard_output",
		      .args = {"-c", "sample.asm", "/dev/stdout"},
		      .status = 1,
		      .error = Lines({expected::Output_Is_Own_Stream("/dev/stdout")}),
		      .bgl = Bgl::stale,
		      .log_left = false}
#endif
	),
    [](const testing::TestParamInfo<Console_Row> &info) { return info.param.name; });

// The working folder held as another run in it would hold it.
platform::Folder_Lock Hold_Folder(const fs::path &folder)
{
	fs::path here = fs::current_path();
	fs::current_path(folder);
	platform::Folder_Lock lock;
	platform::Lock_Working_Folder(lock);
	fs::current_path(here);
	return lock;
}

// Two sources in one folder, each with code of its own, and the MDL that
// the chain by hand writes for each in a folder of its own.
class Console_Folder_Test : public Console_Fixture {
protected:
	void SetUp() override
	{
		Console_Fixture::SetUp();
		Provide("Scasm", SCASM_PATH);
		Provide("Corvane", CORVANE_PATH);
		for (const char *name : {"a", "b"}) {
			Write_File(work_ / (std::string(name) + ".asm"), Code_Of(name));
			reference_[name] = By_Hand(name);
		}
	}

	static std::string Code_Of(const std::string &name)
	{
		return name == "a" ? "01 02 03\n" : "0A 0B 0C 0D 0E\n";
	}

	static std::string Status_Of(const std::string &name)
	{
		return std::string("Scasm stand-in: ") + (name == "a" ? "3" : "5") +
		       " bytes assembled, no errors\n";
	}

	static testing_support::Bytes By_Hand(const std::string &name)
	{
		return testing_support::Mdl_By_Hand(SCASM_PATH, CORVANE_PATH, Built_Path(TEMPLATE_PATH),
						    Code_Of(name));
	}

	// Standard error holds "Another conversion is running in FOLDER:
	// waiting for it to end." once, FOLDER the working folder, and nothing
	// else; or nothing at all, where it never had to wait.
	void Expect_Waiting_Told(const std::string &error, bool must_wait)
	{
		const std::string start = expected::kAnotherRunIn;
		const std::string end = expected::kWaitingForIt + std::string("\n");
		if (error.empty() && !must_wait)
			return;
		ASSERT_EQ(error.substr(0, start.size()), start) << error;
		ASSERT_GE(error.size(), start.size() + end.size());
		EXPECT_EQ(error.substr(error.size() - end.size()), end) << error;
		std::string folder = error.substr(start.size(), error.size() - start.size() - end.size());
		EXPECT_TRUE(fs::equivalent(testing_support::Utf8_Path(folder), work_.path())) << error;
	}

	std::map<std::string, testing_support::Bytes> reference_;
};

// Two runs started together in one folder, as a shell loop's "&" or a
// parallel make starts them: each writes its own source's MDL.
TEST_F(Console_Folder_Test, TwoRunsTogetherEachConvertTheirOwn)
{
	Run_Together(10, reference_, [&](Background_Program &a, Background_Program &b) {
		EXPECT_EQ(a.Output(), Status_Of("a"));
		EXPECT_EQ(b.Output(), Status_Of("b"));
		Expect_Waiting_Told(a.Error_So_Far(), false);
		Expect_Waiting_Told(b.Error_So_Far(), false);
	});
}

// Another run holds the folder: --convert waits, as flock(1) does, says so
// once, deletes nothing meanwhile, then converts.
TEST_F(Console_Folder_Test, WaitsForTheFolderAndSaysSoOnce)
{
	fs::path work = work_.path();
	Write_File(work / "Test.bgl", kStaleBgl);
	platform::Folder_Lock held = Hold_Folder(work);
	ASSERT_TRUE(held.Held());
	Background_Program run(Utf8_Of(pemberlin_), {"-c", "a.asm", "a.mdl"}, work);
	ASSERT_TRUE(run.Started());
	ASSERT_TRUE(Within_Seconds(60, [&] { return !run.Error_So_Far().empty(); }));
	// Time for many more looks at the folder, each refused.
	Sleep_Ms(300);
	EXPECT_EQ(Read_Text(work / "Test.bgl"), kStaleBgl) << "deleted while waiting";
	EXPECT_FALSE(fs::exists(work / "Scaerror.log"));

	held.Release();
	ASSERT_EQ(run.Wait(60), 0) << run.Error_So_Far();
	Expect_Waiting_Told(run.Error_So_Far(), true);
	EXPECT_EQ(run.Output(), Status_Of("a"));
	EXPECT_EQ(Read_File(work / "a.mdl"), reference_["a"]);
}

// Pemberlin ended from outside (SIGKILL, Task Manager's End task), which
// it cannot catch: nothing of its run outlives it, and the next run in the
// folder converts its own source.
struct End_Row {
	const char *name;
	std::string scasm;
	std::string corvane;
	// Ended once this many processes of the fakes run.
	size_t processes;
};

class Console_End_Test : public Console_Fixture, public testing::WithParamInterface<End_Row> {};

TEST_P(Console_End_Test, LeavesNothingOfTheRun)
{
	const End_Row &row = GetParam();
	fs::path work = work_.path();
	Provide("Scasm", row.scasm);
	Provide("Corvane", row.corvane);
	Write_File(work / "src.asm", "");
	{
		Background_Program run(Utf8_Of(pemberlin_), {"-c", "src.asm", "out.mdl"}, work);
		ASSERT_TRUE(run.Started());
		ASSERT_TRUE(Within_Seconds(60, [&] {
			return test_fakes::Recorded(work).size() == row.processes;
		})) << "the run never got that far";
		run.End_Now();
		ASSERT_TRUE(run.Wait(60).has_value());
	}
	EXPECT_TRUE(Within_Seconds(2, [&] { return test_fakes::All_Ended(work); }))
	    << "a process of the run outlived Pemberlin";
	Expect_Next_Run_Converts();
}

INSTANTIATE_TEST_SUITE_P(
    Phases, Console_End_Test,
    testing::Values(End_Row{"while_the_assembler_runs", Fake("scasm_hang"), CORVANE_PATH, 1},
		    End_Row{"while_the_converter_runs", Fake("scasm_late"), Fake("corvane_hang"),
			    2}),
    [](const testing::TestParamInfo<End_Row> &info) { return info.param.name; });

#ifndef _WIN32
// Started with standard streams closed (">&-"): no file Pemberlin opens
// takes their numbers, so a status that cannot go out says why, and the
// run that failed to say it keeps Test.bgl.
struct Closed_Row {
	const char *name;
	std::vector<int> closed;
	int status;
	std::string output;
	std::string error;
	bool bgl_kept;
};

class Console_Closed_Test : public Console_Fixture,
			    public testing::WithParamInterface<Closed_Row> {};

TEST_P(Console_Closed_Test, SaysWhyOrTellsByItsStatus)
{
	const Closed_Row &row = GetParam();
	fs::path work = work_.path();
	Provide("Scasm", SCASM_PATH);
	Provide("Corvane", CORVANE_PATH);
	fs::copy_file(Built_Path(EXAMPLES_DIR "/sample.asm"), work / "sample.asm");
	Run_Options options;
	options.folder = work;
	options.closed_descriptors = row.closed;
	Run_Result run = Run_Program(pemberlin_.string(), {"-c", "sample.asm", "out.mdl"}, options);
	ASSERT_EQ(run.failure, "");
	EXPECT_EQ(run.status, row.status) << run.error;
	EXPECT_EQ(run.output, row.output);
	EXPECT_EQ(run.error, row.error);
	EXPECT_EQ(Read_File(work / "out.mdl"), Sample_By_Hand());
	EXPECT_EQ(fs::exists(work / "test.bgl"), row.bgl_kept);
	std::vector<std::string> left = {"Data.dat", "Scaerror.log", "out.mdl", "sample.asm"};
	if (row.bgl_kept)
		left.push_back("test.bgl");
	EXPECT_EQ(work_.entries(), left);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Console_Closed_Test,
    testing::Values(
	Closed_Row{"input", {0}, 0, Lines({kStandIn}), "", false},
	Closed_Row{"output", {1}, 1, "", Lines({expected::kStatusUnwritten + "Bad file descriptor."s}),
		   true},
	Closed_Row{"error", {2}, 0, Lines({kStandIn}), "", false},
	Closed_Row{"all_three", {0, 1, 2}, 1, "", "", true}),
    [](const testing::TestParamInfo<Closed_Row> &info) { return info.param.name; });

// The converter among the program's children, once it runs; -1 before.
pid_t Converter_Of(pid_t pid)
{
	std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
	std::istringstream children(Read_Text(task + "/children").value_or(""));
	for (pid_t child; children >> child;)
		if (Read_Text("/proc/" + std::to_string(child) + "/comm") == "Corvane\n")
			return child;
	return -1;
}

// Ctrl+C, a closing terminal or a kill, while the run is under way.
struct Signal_Row {
	const char *name;
	std::string scasm;
	std::string corvane = CORVANE_PATH;
	int signal;
	// Sent once this many processes of the assembler run; 0: once the
	// converter runs.
	size_t processes = 0;
	// Another signal sent right after, which changes nothing: the program
	// ends by the first. Of two pending, the lower-numbered is taken first.
	int then = 0;
	// The converter was let finish.
	bool written = false;
	// The assembler was asked to end first, and tidied up.
	bool tidied = false;
	// The exit status; -1: 128 plus the signal, as a shell reports it.
	int status = -1;
	// Pemberlin started as a terminal's job, in a group of its own, and
	// the signals sent to that whole group, as a terminal sends Ctrl+C,
	// its closing and a kill of the job.
	bool to_group = false;
};

class Console_Signal_Test : public Console_Fixture,
			    public testing::WithParamInterface<Signal_Row> {};

TEST_P(Console_Signal_Test, EndsTheRunThenItselfByTheSignal)
{
	const Signal_Row &row = GetParam();
	fs::path work = work_.path();
	Provide("Scasm", row.scasm);
	Provide("Corvane", row.corvane);
	Write_File(work / "src.asm", "");
	Run_Options options;
	options.folder = work;
	options.own_group = row.to_group;
	auto started = testing_support::Start_Program(pemberlin_.string(),
						      {"-c", "src.asm", "out.mdl"}, options);
	ASSERT_EQ(started.failure, "");
	pid_t to = row.to_group ? -started.pid : started.pid;
	pid_t converter = -1;
	bool under_way = Within_Seconds(10, [&] {
		if (row.processes > 0)
			return test_fakes::Recorded(work).size() == row.processes;
		converter = Converter_Of(started.pid);
		return converter > 0;
	});
	if (!under_way)
		kill(started.pid, SIGKILL);
	if (under_way)
		kill(to, row.signal);
	if (under_way && row.then)
		kill(to, row.then);
	// A program that shrugged the signal off would keep the test waiting.
	bool ended = testing_support::Ended_Within(started, 10);
	if (!ended)
		testing_support::End_Now(started);
	// Looked at before the program is reaped: a converter it had let
	// finish was its child, and reaped by it.
	bool converter_ended = converter < 0 || Has_Ended(converter);
	Run_Result run = Finish_Program(started);
	ASSERT_TRUE(under_way) << "the run never got that far";
	ASSERT_TRUE(ended) << "the signal did not end the program";

	EXPECT_EQ(run.status, row.status >= 0 ? row.status : 128 + row.signal) << run.error;
	// Ended by the signal itself, as a shell's own interrupt expects, not
	// by an exit status that only looks like it.
	EXPECT_EQ(run.signal, row.status >= 0 ? 0 : row.signal);
	EXPECT_EQ(run.error, "");
	EXPECT_EQ(fs::exists(work / "out.mdl"), row.written);
	EXPECT_EQ(fs::exists(work / "tidied"), row.tidied);
	EXPECT_TRUE(converter_ended) << "the program ended before the converter";
	Expect_Fakes_Gone();

	Expect_Next_Run_Converts();
}

// A wrapper still waiting on its worker, which shrugs off SIGTERM, is
// cancelled; a converter is let finish.
Signal_Row While_Assembling(const char *name, int signal)
{
	return {.name = name, .scasm = Fake("scasm_wrapper"), .signal = signal, .processes = 2};
}

Signal_Row While_Converting(const char *name, int signal)
{
	return {.name = name,
		.scasm = Fake("scasm_late"),
		.corvane = Fake("corvane_slow"),
		.signal = signal,
		.written = true};
}

// As a terminal sends it: to Pemberlin's whole group.
Signal_Row To_The_Group(Signal_Row row)
{
	row.to_group = true;
	return row;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Console_Signal_Test,
    testing::Values(
	// A wrapper still waiting on its worker, which shrugs off SIGTERM.
	Signal_Row{.name = "sigint_while_the_assembler_hangs",
		   .scasm = Fake("scasm_wrapper"),
		   .signal = SIGINT,
		   .processes = 2},
	Signal_Row{.name = "sighup_lets_the_assembler_tidy_up",
		   .scasm = Fake("scasm_tidy"),
		   .signal = SIGHUP,
		   .processes = 1,
		   .tidied = true},
	Signal_Row{.name = "sigterm_lets_the_converter_finish",
		   .scasm = Fake("scasm_late"),
		   .corvane = Fake("corvane_slow"),
		   .signal = SIGTERM,
		   .written = true},
	// A second interrupt changes nothing: the first ends the program.
	Signal_Row{.name = "sigterm_after_sigint_changes_nothing",
		   .scasm = Fake("scasm_late"),
		   .corvane = Fake("corvane_slow"),
		   .signal = SIGINT,
		   .then = SIGTERM,
		   .written = true},
	// The other signals sent to end a program do the same.
	While_Assembling("sigquit_while_the_assembler_hangs", SIGQUIT),
	While_Converting("sigquit_lets_the_converter_finish", SIGQUIT),
	While_Assembling("sigusr1_while_the_assembler_hangs", SIGUSR1),
	While_Converting("sigusr1_lets_the_converter_finish", SIGUSR1),
	While_Assembling("sigusr2_while_the_assembler_hangs", SIGUSR2),
	While_Converting("sigusr2_lets_the_converter_finish", SIGUSR2),
	While_Assembling("sigalrm_while_the_assembler_hangs", SIGALRM),
	While_Converting("sigalrm_lets_the_converter_finish", SIGALRM),
	// Ctrl+C, a closed terminal, a kill of the job: the converter, which
	// is not in Pemberlin's group, is let finish all the same.
	To_The_Group(While_Converting("sigint_to_the_group_lets_the_converter_finish", SIGINT)),
	To_The_Group(While_Converting("sighup_to_the_group_lets_the_converter_finish", SIGHUP)),
	To_The_Group(While_Converting("sigterm_to_the_group_lets_the_converter_finish", SIGTERM)),
	To_The_Group(While_Assembling("sigint_to_the_group_while_the_assembler_hangs", SIGINT)),
	To_The_Group(Signal_Row{.name = "sigint_to_the_group_lets_the_assembler_tidy_up",
				.scasm = Fake("scasm_tidy"),
				.signal = SIGINT,
				.processes = 1,
				.tidied = true}),
	// A write to a closed pipe fails instead: SIGPIPE ends nothing.
	Signal_Row{.name = "sigpipe_ends_nothing",
		   .scasm = Fake("scasm_late"),
		   .corvane = Fake("corvane_slow"),
		   .signal = SIGPIPE,
		   .written = true,
		   .status = 0}),
    [](const testing::TestParamInfo<Signal_Row> &info) { return info.param.name; });
// A signal while Pemberlin waits for the folder ends it at once, with
// nothing deleted.
class Console_Wait_Signal_Test : public Console_Folder_Test,
				 public testing::WithParamInterface<int> {};

TEST_P(Console_Wait_Signal_Test, EndsAtOnceTouchingNothing)
{
	fs::path work = work_.path();
	Write_File(work / "Test.bgl", kStaleBgl);
	platform::Folder_Lock held = Hold_Folder(work);
	Background_Program run(Utf8_Of(pemberlin_), {"-c", "a.asm", "a.mdl"}, work);
	ASSERT_TRUE(run.Started());
	ASSERT_TRUE(Within_Seconds(60, [&] { return !run.Error_So_Far().empty(); }));

	run.Signal(GetParam());
	EXPECT_EQ(run.Wait(10), 128 + GetParam()) << "the signal did not end the wait";
	Expect_Waiting_Told(run.Error_So_Far(), true);
	EXPECT_EQ(Read_Text(work / "Test.bgl"), kStaleBgl);
	EXPECT_FALSE(fs::exists(work / "Scaerror.log"));
	EXPECT_FALSE(fs::exists(work / "a.mdl"));
}

INSTANTIATE_TEST_SUITE_P(Signals, Console_Wait_Signal_Test,
			 testing::Values(SIGINT, SIGTERM, SIGQUIT),
			 [](const testing::TestParamInfo<int> &info) {
				 return std::string(sigabbrev_np(info.param));
			 });

// A parallel make over two rules in one folder, as the README suggests
// converting from a make rule.
TEST_F(Console_Folder_Test, ParallelMakeConvertsEachItsOwn)
{
	const char kMake[] = "/usr/bin/make";
	if (!fs::exists(kMake))
		GTEST_SKIP() << "no make here";
	fs::path work = work_.path();
	Write_File(work / "Makefile", "all: a.mdl b.mdl\n%.mdl: %.asm\n\t'" + pemberlin_.string() +
					  "' -c $< $@\n");
	for (int round = 0; round < 3; ++round) {
		fs::remove(work / "a.mdl");
		fs::remove(work / "b.mdl");
		Run_Options options;
		options.folder = work;
		Run_Result made = Run_Program(kMake, {"-j2", "--no-print-directory"}, options);
		ASSERT_EQ(made.status, 0) << made.error;
		EXPECT_EQ(Read_File(work / "a.mdl"), reference_["a"]) << "round " << round;
		EXPECT_EQ(Read_File(work / "b.mdl"), reference_["b"]) << "round " << round;
	}
}

#ifndef _WIN32
// An assembler that lingers once its files are released, and writes them
// once more when asked to end: the folder stays held until it has ended, so
// a run waiting for the folder never finds its files in place of its own.
TEST_F(Console_Fixture, ALingeringAssemblerNeverFeedsTheNextRun)
{
	fs::path work = work_.path();
	Provide("Scasm", Fake("scasm_rewrites"));
	Provide("Corvane", CORVANE_PATH);
	const std::map<std::string, std::string> code = {{"a", "AAAA"}, {"b", "BBBBBBBB"}};
	std::map<std::string, testing_support::Bytes> reference;
	for (const auto &[name, text] : code) {
		Write_File(work / (name + ".asm"), text);
		Scratch_Folder by_hand;
		Write_File(by_hand.path() / "test.bgl", fake::Bgl_With(text));
		fs::copy_file(Built_Path(TEMPLATE_PATH), by_hand.path() / "Data.dat");
		Run_Options options;
		options.folder = by_hand.path();
		ASSERT_EQ(Run_Program(CORVANE_PATH, {"test.bgl", "ref.mdl"}, options).status, 0);
		reference[name] = Read_File(by_hand.path() / "ref.mdl");
	}
	Run_Together(5, reference, [](Background_Program &, Background_Program &) {});
	Expect_Fakes_Gone();
}

// A file system that offers no lock: the run goes on, says once on
// standard error that another run there could mix its files with it, and
// deletes Test.bgl once it has converted.
TEST_F(Console_Fixture, SaysOnceThatTheFolderCannotBeHeld)
{
	fs::path work = work_.path();
	Provide("Scasm", SCASM_PATH);
	Provide("Corvane", CORVANE_PATH);
	fs::copy_file(Built_Path(EXAMPLES_DIR "/sample.asm"), work / "sample.asm");
	Run_Options options;
	options.folder = work;
	options.without_flock = true;
	Run_Result run = Run_Program(pemberlin_.string(), {"-c", "sample.asm", "out.mdl"}, options);
	ASSERT_EQ(run.failure, "");
	EXPECT_EQ(run.status, 0) << run.error;
	EXPECT_EQ(run.error, expected::Folder_Not_Held(Utf8_Of(fs::canonical(work)),
						       "No locks available") +
				 "\n");
	EXPECT_EQ(Read_File(work / "out.mdl"), Sample_By_Hand());
	// Nobody can be seen to hold the folder: the BGL is this run's to
	// delete, as after any run that wrote the MDL.
	EXPECT_FALSE(fs::exists(work / "test.bgl")) << "Test.bgl was left as another run's";
}

// An earlier run's BGL that another program removes between the run's look
// through the folder and its delete is gone, as the run wants it: no
// failure, and the run converts its own.
TEST_F(Console_Fixture, ALeftoverGoneBeforeItsDeleteIsNoFailure)
{
	fs::path work = work_.path();
	Provide("Scasm", SCASM_PATH);
	Provide("Corvane", CORVANE_PATH);
	fs::copy_file(Built_Path(EXAMPLES_DIR "/sample.asm"), work / "sample.asm");
	Write_File(work / "TEST.BGL", kStaleBgl);
	Run_Options options;
	options.folder = work;
	options.gone_before_unlink = "TEST.BGL";
	Run_Result run = Run_Program(pemberlin_.string(), {"-c", "sample.asm", "out.mdl"}, options);
	ASSERT_EQ(run.failure, "");
	EXPECT_EQ(run.status, 0) << run.error;
	EXPECT_EQ(run.error, "");
	EXPECT_EQ(Read_File(work / "out.mdl"), Sample_By_Hand());
}

// A Linux run and a Pemberlin.com under Wine in one folder: the Windows
// build's programs, run by Wine in that build's own prefix, beside this
// build's. They take turns through Pemberlin.lock's first byte, which
// Wine's server locks as a POSIX record lock.
class Console_Wine_Test : public Console_Folder_Test {
protected:
	void SetUp() override
	{
		Console_Folder_Test::SetUp();
		if (std::string(WINE_SKIP_REASON) != "")
			GTEST_SKIP() << WINE_SKIP_REASON;
		if (!fs::exists(kWindowsPemberlin))
			GTEST_SKIP() << "no " << kWindowsPemberlin << ": make windows first";
	}

	// Pemberlin.com -c SOURCE OUTPUT under Wine in the working folder,
	// with the Windows build's converter beside it and `scasm` (a program
	// of that build) as its assembler.
	std::unique_ptr<Background_Program> Start_Under_Wine(const std::string &scasm,
							     const std::string &source,
							     const std::string &output)
	{
		for (const char *name : {"Pemberlin.com", "Corvane.exe"})
			fs::copy_file(fs::path(WINDOWS_BUILD_DIR) / name, windows_bin_.path() / name);
		fs::copy_file(scasm, windows_bin_.path() / "Scasm.exe");
		// Wine and its script need the machine's programs.
		std::string own_path = getenv("PATH");
		setenv("PATH", old_path_.c_str(), 1);
		auto run = std::make_unique<Background_Program>(
		    WINE_RUN_PATH,
		    std::vector<std::string>{WINE_STATE,
					     (windows_bin_.path() / "Pemberlin.com").string(), "-c",
					     source, output},
		    work_.path());
		setenv("PATH", own_path.c_str(), 1);
		return run;
	}

	// Standard error says that the run waits for the folder, and nothing
	// else; Wine names the folder in its own way.
	static void Expect_Told_Waiting(const std::string &error)
	{
		std::string told = Plain(error);
		EXPECT_TRUE(told.starts_with(expected::kAnotherRunIn)) << told;
		EXPECT_TRUE(told.ends_with(expected::kWaitingForIt + "\n"s)) << told;
		EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
	}

	const fs::path kWindowsPemberlin = fs::path(WINDOWS_BUILD_DIR) / "Pemberlin.com";
	const std::string kWindowsScasm = WINDOWS_BUILD_DIR "/Scasm.exe";
	Scratch_Folder windows_bin_;
};

std::string Windows_Fake(const std::string &name)
{
	return WINDOWS_BUILD_DIR "/tests/frontend/fakes/" + name + ".exe";
}

// A Linux run holds the folder: the run under Wine waits, touches nothing
// meanwhile, leaves the Linux run's lock file as it is, then converts.
TEST_F(Console_Wine_Test, ARunUnderWineWaitsForALinuxRun)
{
	fs::path work = work_.path();
	Write_File(work / "Test.bgl", kStaleBgl);
	platform::Folder_Lock held = Hold_Folder(work);
	ASSERT_TRUE(held.Held());
	std::unique_ptr<Background_Program> run = Start_Under_Wine(kWindowsScasm, "a.asm", "a.mdl");
	ASSERT_TRUE(run->Started());
	ASSERT_TRUE(Within_Seconds(60, [&] { return !run->Error_So_Far().empty() || run->Wait(0); }))
	    << "the run under Wine neither waited nor ended";
	// Time for many more looks at the folder, each refused.
	Sleep_Ms(300);
	EXPECT_FALSE(run->Wait(0).has_value()) << "the run under Wine did not wait";
	EXPECT_EQ(Read_Text(work / "Test.bgl"), kStaleBgl) << "deleted while waiting";
	EXPECT_EQ(Read_Text(work / "Pemberlin.lock"), expected::kLockMark)
	    << "the Linux run's lock file was changed or removed";

	held.Release();
	ASSERT_EQ(run->Wait(60), 0) << run->Error_So_Far();
	Expect_Told_Waiting(run->Error_So_Far());
	EXPECT_EQ(Plain(run->Output()), Status_Of("a"));
	EXPECT_EQ(Read_File(work / "a.mdl"), reference_["a"]);
}

// A run under Wine holds the folder, its assembler hanging: its lock file
// holds the mark, and a Linux run waits until it has been ended.
TEST_F(Console_Wine_Test, ALinuxRunWaitsForARunUnderWine)
{
	fs::path work = work_.path();
	std::unique_ptr<Background_Program> wine_run =
	    Start_Under_Wine(Windows_Fake("scasm_hang"), "a.asm", "a.mdl");
	ASSERT_TRUE(wine_run->Started());
	ASSERT_TRUE(Within_Seconds(60, [&] { return test_fakes::Last_Called(work) > 0; }))
	    << wine_run->Error_So_Far();
	// What a run's lock holds, so that one a crash left is taken over.
	EXPECT_EQ(Read_Text(work / "Pemberlin.lock"), expected::kLockMark);
	Write_File(work / "Test.bgl", kStaleBgl);

	Background_Program run(Utf8_Of(pemberlin_), {"-c", "b.asm", "b.mdl"}, work);
	ASSERT_TRUE(run.Started());
	ASSERT_TRUE(Within_Seconds(60, [&] { return !run.Error_So_Far().empty() || run.Wait(0); }));
	Sleep_Ms(300);
	EXPECT_FALSE(run.Wait(0).has_value()) << "the Linux run did not wait";
	EXPECT_EQ(Read_Text(work / "Test.bgl"), kStaleBgl) << "deleted while waiting";

	wine_run->End_Now();
	ASSERT_TRUE(wine_run->Wait(60).has_value());
	ASSERT_EQ(run.Wait(60), 0) << run.Error_So_Far();
	Expect_Waiting_Told(run.Error_So_Far(), true);
	EXPECT_EQ(run.Output(), Status_Of("b"));
	EXPECT_EQ(Read_File(work / "b.mdl"), reference_["b"]);
}

// Wine finds one spelling of a name, but a Linux folder may hold several:
// the run under Wine deletes every one before its assembler starts, and
// an assembler that writes no BGL then fails the run, rather than an
// earlier run's BGL being converted as its own.
TEST_F(Console_Wine_Test, ARunUnderWineDeletesEverySpellingOfTheBgl)
{
	fs::path work = work_.path();
	const std::vector<std::string> spellings = {"TEST.BGL", "Test.bgl", "test.bgl", "tEST.bGL"};
	for (const std::string &name : spellings)
		Write_File(work / name, fake::Bgl_With("stale\r\n"));
	std::unique_ptr<Background_Program> run =
	    Start_Under_Wine(Windows_Fake("scasm_log_only"), "a.asm", "a.mdl");
	ASSERT_TRUE(run->Started());
	ASSERT_EQ(run->Wait(60), 1) << run->Error_So_Far();
	EXPECT_FALSE(fs::exists(work / "a.mdl")) << "an earlier run's BGL was converted";
	for (const std::string &name : spellings)
		EXPECT_FALSE(fs::exists(work / name)) << name << " was left";
}
#endif

// A converter stuck on an output nobody reads is given Exit's grace after a
// signal, then ended; Pemberlin then ends by the signal and says why the
// MDL was not written.
TEST_F(Console_Fixture, SignalEndsAStuckConverterAfterItsGrace)
{
	fs::path work = work_.path();
	Provide("Scasm", SCASM_PATH);
	Provide("Corvane", CORVANE_PATH);
	fs::copy_file(Built_Path(EXAMPLES_DIR "/sample.asm"), work / "sample.asm");
	ASSERT_EQ(mkfifo((work / "fifo").c_str(), 0644), 0);
	Background_Program run(Utf8_Of(pemberlin_), {"-c", "sample.asm", "fifo"}, work);
	ASSERT_TRUE(run.Started());
	pid_t converter = -1;
	ASSERT_TRUE(Within_Seconds(60, [&] { return (converter = Converter_Of(run.Pid())) > 0; }));

	run.Signal(SIGTERM);
	std::optional<int> status = run.Wait(60);
	ASSERT_TRUE(status.has_value()) << "the signal never ended the program";
	EXPECT_EQ(*status, 128 + SIGTERM);
	EXPECT_EQ(run.Error_So_Far(), Lines({expected::Converter_Not_Ended("fifo")}));
	EXPECT_TRUE(Has_Ended(converter));
}
#endif

#ifdef _WIN32
// Ctrl+C in the console Pemberlin.exe was started from, while the assembler
// hangs: it ends the assembler's job, then itself as Ctrl+C ends a console
// program. The test shares its console with the program and ignores the
// Ctrl+C itself, which the program inherits and must undo.
TEST_F(Console_Fixture, CtrlCEndsTheAssemblerThenTheProgram)
{
	fs::path work = work_.path();
	Provide("Scasm", Fake("scasm_hang"));
	Provide("Corvane", CORVANE_PATH);
	Write_File(work / "src.asm", "");
	if (GetConsoleWindow() == nullptr && !AttachConsole(ATTACH_PARENT_PROCESS))
		AllocConsole();
	ASSERT_TRUE(SetConsoleCtrlHandler(nullptr, TRUE));

	Run_Options options;
	options.folder = work;
	options.shares_console = true;
	testing_support::Started_Program started = testing_support::Start_Program(
	    Utf8_Of(pemberlin_), {"-c", "src.asm", "out.mdl"}, options);
	ASSERT_EQ(started.failure, "");
	bool hangs = Within_Seconds(20, [&] { return test_fakes::Recorded(work).size() == 1; });
	bool ended = false;
	if (hangs) {
		GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
		ended = testing_support::Ended_Within(started, 5);
	}
	if (!ended) {
		testing_support::End_Now(started);
		test_fakes::Kill_All(work);
	}
	// Its standard error is read to its end, which whatever of the run
	// still holds it would put off for ever.
	bool fakes_gone = Within_Seconds(10, [&] { return test_fakes::All_Ended(work); });
	if (!fakes_gone)
		test_fakes::Kill_All(work);
	Run_Result run = Finish_Program(started);
	SetConsoleCtrlHandler(nullptr, FALSE);

	ASSERT_TRUE(hangs) << "the assembler never started";
	if (!ended && testing_support::Under_Wine())
		GTEST_SKIP() << "Wine delivered no Ctrl+C to Pemberlin.exe: its "
				"GenerateConsoleCtrlEvent reaches the calling process alone, not the "
				"others of its console";
	ASSERT_TRUE(ended) << "Ctrl+C did not end the program";
	EXPECT_EQ(static_cast<DWORD>(run.status), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
	EXPECT_EQ(run.error, "");
	EXPECT_FALSE(fs::exists(work / "out.mdl"));
	EXPECT_TRUE(fakes_gone) << "a process of the run is still running";
	Expect_Fakes_Gone();
}
#endif

} // namespace
