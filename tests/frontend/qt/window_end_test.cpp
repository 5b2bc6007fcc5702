// The Linux window ended by a signal while its run is under way. The
// window catches none: whatever ends it, nothing of its run may outlive it,
// in the assembler's process group or not, and the next run in the folder
// converts its own source.
#include "scratch.h"
#include "test_fakes.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using testing_support::Read_File;
using testing_support::Read_Text;
using testing_support::Run_Options;
using testing_support::Run_Program;
using testing_support::Scratch_Folder;
using testing_support::Write_File;
using test_fakes::Within_Seconds;

namespace {

struct End_Row {
	const char *name;
	int signal;
	std::string scasm;
	std::string corvane;
	// Sent once the fakes have started this many processes.
	size_t processes;
};

class Window_End_Test : public testing::TestWithParam<End_Row> {
protected:
	void SetUp() override
	{
		const char *path = getenv("PATH");
		old_path_ = path ? path : "";
		setenv("PATH", bin_.path().c_str(), 1);
		setenv("QT_QPA_PLATFORM", "offscreen", 1);
		fs::copy_file(TEMPLATE_PATH, work_.path() / "Data.dat");
		// A copy, which looks for its programs beside itself: here.
		fs::copy_file(WINDOW_CONVERTING_PATH, bin_.path() / "window_converting");
	}

	void TearDown() override
	{
		test_fakes::Kill_All(work_.path());
		setenv("PATH", old_path_.c_str(), 1);
	}

	Scratch_Folder work_;
	Scratch_Folder bin_;
	std::string old_path_;
};

TEST_P(Window_End_Test, LeavesNothingOfTheRun)
{
	const End_Row &row = GetParam();
	fs::path work = work_.path();
	fs::create_symlink(row.scasm, bin_.path() / "Scasm");
	fs::create_symlink(row.corvane, bin_.path() / "Corvane");
	Write_File(work / "src.asm", "");
	std::optional<int> status;
	{
		testing_support::Background_Program window(
		    (bin_.path() / "window_converting").string(), {"src.asm", "out.mdl"}, work);
		ASSERT_TRUE(window.Started());
		ASSERT_TRUE(Within_Seconds(60, [&] {
			return test_fakes::Recorded(work).size() == row.processes;
		})) << "the run never got that far: " << window.Error_So_Far();
		window.Signal(row.signal);
		status = window.Wait(10);
	}
	ASSERT_TRUE(status.has_value()) << "the signal did not end the window";
	EXPECT_EQ(*status, 128 + row.signal);
	EXPECT_TRUE(Within_Seconds(2, [&] { return test_fakes::All_Ended(work); }))
	    << "a process of the run outlived the window";

	fs::copy_file(EXAMPLES_DIR "/sample.asm", work / "sample.asm");
	Run_Options options;
	options.folder = work;
	auto next = Run_Program(PEMBERLIN_PATH, {"-c", "sample.asm", "next.mdl"}, options);
	EXPECT_EQ(next.status, 0) << next.error;
	EXPECT_EQ(Read_File(work / "next.mdl"),
		  testing_support::Mdl_By_Hand(SCASM_PATH, CORVANE_PATH, TEMPLATE_PATH,
					       Read_Text(EXAMPLES_DIR "/sample.asm").value_or("")));
}

// A wrapper still waiting on its worker, in a process group of its own; a
// converter that never ends, in the window's.
#define ASSEMBLING(name, signal) \
	End_Row{name "_while_the_assembler_runs", signal, test_fakes::Fake("scasm_wrapper"), \
		CORVANE_PATH, 2}
#define CONVERTING(name, signal) \
	End_Row{name "_while_the_converter_runs", signal, test_fakes::Fake("scasm_late"), \
		test_fakes::Fake("corvane_hang"), 2}

INSTANTIATE_TEST_SUITE_P(
    Signals, Window_End_Test,
    testing::Values(ASSEMBLING("sigterm", SIGTERM), CONVERTING("sigterm", SIGTERM),
		    ASSEMBLING("sigint", SIGINT), CONVERTING("sigint", SIGINT),
		    ASSEMBLING("sighup", SIGHUP), CONVERTING("sighup", SIGHUP),
		    ASSEMBLING("sigquit", SIGQUIT), CONVERTING("sigquit", SIGQUIT),
		    ASSEMBLING("sigusr1", SIGUSR1), CONVERTING("sigusr1", SIGUSR1),
		    ASSEMBLING("sigusr2", SIGUSR2), CONVERTING("sigusr2", SIGUSR2),
		    ASSEMBLING("sigalrm", SIGALRM), CONVERTING("sigalrm", SIGALRM),
		    ASSEMBLING("sigpipe", SIGPIPE), CONVERTING("sigpipe", SIGPIPE),
		    ASSEMBLING("sigkill", SIGKILL), CONVERTING("sigkill", SIGKILL)),
    [](const testing::TestParamInfo<End_Row> &info) { return std::string(info.param.name); });

} // namespace
