// The conversion behind the form's two buttons, free of any toolkit: the
// assembler run and watched, the converter after it, Cancel, Exit and their
// graces. It never waits and owns no event loop: the view it runs in (the
// Qt window, the Win32 window, or the console without one) keeps the
// timers and watches the children, and calls it back.
#pragma once

#include "errors.h"
#include "platform.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// A program as it is started: the file run and its arguments.
struct Command {
	std::string path;
	std::vector<std::string> args;
	// The program of another system that `path` runs, if it is a host.
	std::string hosted;
};

// A file the assembler writes into the working folder. The BGL is one file
// with two spellings: the assembler is told "test.bgl", and where names keep
// their case that is the name it writes, so that is the name looked for and
// handed on; users of the assembler's home system, which matches names in
// any case, have always called it "Test.bgl", so every message says that,
// and the clean-ups remove it in any case.
struct Scasm_File {
	const char *written; // as the assembler writes it
	const char *known;   // as the user knows it
	bool is_log;
};
inline constexpr Scasm_File kScasmLog = {"Scaerror.log", "Scaerror.log", true};
inline constexpr Scasm_File kScasmBgl = {"test.bgl", "Test.bgl", false};

// The timers the sequence asks its view for. Polling repeats until it is
// stopped; the others fire once.
enum class Sequence_Timer { poll, corvane_grace, group_grace };

// As much as a field of either window holds, in UTF-16 code units: the
// status line's limit where nothing holds it, and the Win32 fields' own.
constexpr size_t kFieldLimit = 32767;

// The children whose end the view watches.
enum class Sequence_Child { scasm, corvane };

// What the sequence needs from the view it runs in. Every text it hands
// over is shown as it is: text from outside is Printable already.
class Sequence_View {
public:
	virtual ~Sequence_View() = default;

	// The two paths typed in.
	virtual std::string Source() const = 0;
	virtual std::string Output() const = 0;
	// The status line: what it shows, and the most it holds, in UTF-16
	// code units, the measure of the windows' fields.
	virtual std::string Status() const = 0;
	virtual size_t Status_Limit() const = 0;
	virtual void Clear_Status() = 0;
	// Shown from its beginning, which says what went wrong.
	virtual void Show_Status(const std::string &line) = 0;
	// The log's first lines, one a line, where the view can show more of
	// it than the status line: cleared with the status.
	virtual void Show_Status_Tip(const std::string &) {}
	// Convert's caption (Cancel while the assembler runs) and state; where
	// disabling it takes the focus away, the window gives it back once it
	// is enabled again.
	virtual void Show_Convert(bool cancel, bool enabled) = 0;
	// Both buttons off while Exit waits for a child.
	virtual void Disable_Buttons() = 0;
	virtual void Show_Busy(bool busy) = 0;
	// An action's failure, for the error box: its whole text, shortened,
	// shown plain and with its full stop (Box_Text).
	virtual void Report_Error(const std::string &text) = 0;
	virtual void Close() = 0;
	// How soon a second click belongs to the first.
	virtual int Double_Click_Ms() const = 0;
	// How long the last words of an assembler that has ended may take to
	// come through, while workers it started still hold its output:
	// Sequence::kTailWaitMs unless a view knows better.
	virtual int Last_Words_Ms() const;
	// Whether Convert waits while another conversion holds the working
	// folder, as a run without a window does, rather than refuse at once,
	// as a window does; and where it says, once, that it waits.
	virtual bool Waits_For_Folder() const { return false; }
	virtual void Tell_Waiting(const std::string &) {}
	// That the run goes on without the folder held, where the file system
	// offers no lock: said where a run without a window writes its
	// messages; a window has nowhere to say it that the user would read.
	virtual void Warn(const std::string &) {}

	virtual void Start_Timer(Sequence_Timer timer, int ms) = 0;
	virtual void Stop_Timer(Sequence_Timer timer) = 0;
	// Calls Child_Ended once the child has ended, without reaping it.
	virtual void Watch_Child(Sequence_Child which, const platform::Child &child) = 0;
	virtual void Stop_Watching(Sequence_Child which) = 0;
};

class Sequence {
public:
	explicit Sequence(Sequence_View &view);
	// Nothing of a run outlives the window: with no window left to wait
	// on, an assembler's grace is waited for here, and a running
	// converter is let finish the user's file for the grace Exit gives it,
	// then ended. The window stops its own watches first.
	~Sequence();
	Sequence(const Sequence &) = delete;
	Sequence &operator=(const Sequence &) = delete;

	// How often the assembler's files are looked at while it runs.
	static constexpr int kPollMs = 10;
	// How long Exit, an interrupt or the window's end lets a running
	// converter finish before it is ended.
	static constexpr int kExitGraceMs = 5000;
	// How long an assembler asked to end may tidy up before it is killed.
	static constexpr int kGroupGraceMs = 300;
	// The most of the converter's output read for its message.
	static constexpr size_t kOutputLimit = 65536;
	// How many of the log's lines the status line's tip shows.
	static constexpr size_t kTipLines = 20;
	// How long an ended assembler's last words may take to come through.
	static constexpr int kTailWaitMs = 200;

	// What the view forwards. A failure goes to Report_Error.
	void Convert_Clicked();
	void Exit_Clicked();
	void Timer_Fired(Sequence_Timer timer);
	void Child_Ended(Sequence_Child which);
	// However the window goes, the assembler goes with it; files stay.
	void Window_Closing();
	// An interrupt without a window: the wait for the folder or the
	// assembler is cancelled; a running converter is let finish for
	// kExitGraceMs, then ended.
	void Interrupted();
	// What Exit deletes, as a run without a window deletes it once it
	// has converted; never while another run holds the folder.
	void Delete_Test_Bgl();

private:
	// The steps, each throwing Action_Error on failure, as the form has
	// always named them.
	void Run_Scasm();
	bool Wait_For_File(const Scasm_File &file);
	void Read_Error();
	void Run_Corvane();

	enum class Stage { idle, waiting, assembling, converting };

	template <typename Action> void Report_Failure(Action action);
	void Report(const std::string &message, std::vector<std::string> paths);
	void Click_Convert();
	void Refuse_Source_The_Run_Deletes();
	void Refuse_Output_The_Run_Destroys();
	void Require_Template();
	void Take_Folder();
	platform::Lock_Result Lock_Folder();
	void Delete_Before_Assembling(const Scasm_File &file);
	void Start_Assembler();
	Action_Error Scasm_Failure(const std::string &what, bool no_log) const;
	Action_Error Scasm_Failure_For(const Scasm_File &file, platform::File_State state);
	void Check_Files();
	// The log's first line into the status field; returns 0 or an errno.
	int Show_Log_Line();
	platform::Child Start(const Command &command, platform::Child_Output output,
			      platform::Process_Group group, Sequence_Child which);
	void Scasm_Ended();
	void Corvane_Ended();
	void Corvane_Grace_Over();
	void Exit_If_Due();
	void Finish_Exit();
	void Group_Grace_Over();
	void Cancel_Scasm();
	void End_Scasm();
	void Kill_Ending_Groups();
	void Set_Stage(Stage stage);
	void End_Run();
	void Release_Folder_If_Done();

	Sequence_View &view_;
	Stage stage_ = Stage::idle;
	// The working folder, held from before the assembler's files are
	// deleted until the converter, the assembler and its group have ended.
	platform::Folder_Lock lock_;
	platform::Child scasm_;
	// The Windows program that the assembler's host runs, if it has one.
	std::string scasm_hosted_;
	platform::Child corvane_;
	// Assemblers asked to end, each with its group, killed once the grace
	// is over.
	std::vector<platform::Child> ending_;
	bool scasm_ended_ = false;
	bool exit_pending_ = false;
	// The box is up: nothing closes the window under it.
	bool reporting_ = false;
	bool started_valid_ = false;
	std::chrono::steady_clock::time_point started_;
};
