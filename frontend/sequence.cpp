#include "sequence.h"

#include "errors.h"
#include "files.h"
#include "printable.h"

#include <cstring>
#include <exception>
#include <new>

namespace {

constexpr char kScasm[] = "Scasm";
constexpr char kCorvane[] = "Corvane";
constexpr char kTemplate[] = "Data.dat";

// Where a program was looked for, and where to put it: the assembler is
// the user's to supply, so the box names the folders it may go in.
Action_Error Not_Found(const char *program)
{
	bool working_folder = platform::Searches_Working_Folder();
	std::string message = "Cannot start " + std::string(program) + ": it is " +
			      (working_folder
				       ? "neither beside Pemberlin, in the working folder nor on the PATH"
				       : "neither beside Pemberlin nor on the PATH");
	if (std::string(program) != kScasm)
		return Action_Error(message);
	std::string own = platform::Own_Program_Path();
	std::string folder = own.empty() ? "" : files::Folder_Of(own);
	message += ".\nPemberlin looked in " +
		   (folder.empty() ? std::string() : folder + (working_folder ? ", " : " and ")) +
		   (working_folder ? "the working folder and " : "") +
		   "each folder of the PATH: put " + std::string(program) + " in one of them";
	return Action_Error(message, {folder});
}

// `path` is where the program was found, or "" if nowhere.
Command Command_For(const char *program, std::string path, std::vector<std::string> args)
{
	if (path.empty())
		throw Not_Found(program);
	return {std::move(path), std::move(args), ""};
}

Command Find_Command(const char *program, std::vector<std::string> args)
{
	return Command_For(program, platform::Find_Program(program, platform::Program_Folders()),
			   std::move(args));
}

// The real assembler is a Windows program. Where no native one is found, one
// for Windows is started through its host, with the same arguments after its
// path.
Command Find_Assembler(std::vector<std::string> args)
{
	std::string native = platform::Find_Program(kScasm, platform::Program_Folders());
	if (native.empty()) {
		platform::Hosted_Program windows = platform::Find_Hosted_Program(kScasm);
		if (!windows.file.empty()) {
			if (windows.host.empty())
				throw Action_Error("Cannot start " + windows.file +
						   ": this assembler is a Windows program and needs Wine, "
						   "which is not on the PATH");
			args.insert(args.begin(), windows.file);
			return {windows.host, std::move(args), windows.file};
		}
	}
	return Command_For(kScasm, std::move(native), std::move(args));
}

// The last `count` lines of what a program wrote, without the carriage
// returns of Windows' line ends or the blank lines at its end; the first
// line kept opens with "…" where earlier ones were left out.
std::vector<std::string> Last_Lines(const std::string &text, size_t count)
{
	std::vector<std::string> lines;
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		std::string line = text.substr(start, end == std::string::npos ? end : end - start);
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		lines.push_back(line);
		start = end == std::string::npos ? text.size() : end + 1;
	}
	while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string::npos)
		lines.pop_back();
	if (lines.size() <= count)
		return lines;
	lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
	if (!lines.empty())
		lines.front() = kEllipsis + lines.front();
	return lines;
}

// A line of the log as the status line and its tip show it: up to a zero
// byte, as the status line always has.
std::string Shown_Log_Line(const std::string &line)
{
	return Printable(std::string_view(line).substr(0, line.find('\0')));
}

// Where an install put a template of its own, the message says which to
// copy.
Action_Error Offer_Installed_Template(std::string message, const std::string &folder)
{
	std::string installed = platform::Find_Installed_Template(platform::Own_Program_Path());
	if (!installed.empty())
		message += ". Copy " + installed + " into that folder";
	return Action_Error(message, {folder, installed});
}

Action_Error Refuse_Template(const platform::Template_Check &check)
{
	using platform::Template_State;
	if (check.state == Template_State::folder_gone)
		return Action_Error("The working folder no longer exists: start Pemberlin in a folder "
				    "that holds " + std::string(kTemplate));
	std::string folder = platform::Working_Folder();
	std::string there = std::string(kTemplate) + " in the working folder " + folder;
	const std::string needs = "Corvane needs its template there";
	// Each fits a line of the box once its paths are cut to their
	// shortest, so that its end is never cut: the system's reason, which
	// may be long, takes the place of what Corvane needs.
	switch (check.state) {
	case Template_State::not_regular:
		return Action_Error(there + " is not a regular file: " + needs, {folder});
	case Template_State::dangling_link:
		return Offer_Installed_Template(there + " is a broken link: " + needs, folder);
	case Template_State::unreadable:
		return Action_Error("Cannot read the template " + there + ": " + check.reason,
				    {folder});
	case Template_State::missing:
	case Template_State::usable:
	case Template_State::folder_gone:
		break;
	}
	return Offer_Installed_Template("There is no " + there + ": " + needs, folder);
}

} // namespace

int Sequence_View::Last_Words_Ms() const
{
	return Sequence::kTailWaitMs;
}

Sequence::Sequence(Sequence_View &view)
	: view_(view)
{
}

Sequence::~Sequence()
{
	for (platform::Child &child : ending_)
		platform::End_Group(child, kGroupGraceMs);
	platform::End_Group(scasm_, kGroupGraceMs);
	if (platform::Has_Process(corvane_)) {
		platform::Wait_For_Child(corvane_, kExitGraceMs);
		platform::Kill_Child(corvane_);
	}
}

// A failure leaves the sequence where the step that failed put it, and is
// the window's to show; whatever a step throws is one. Exit, if it waits,
// goes once the box is dismissed.
template <typename Action> void Sequence::Report_Failure(Action action)
{
	try {
		action();
	} catch (const Action_Error &e) {
		Report(e.Message(), e.Paths());
	} catch (const std::bad_alloc &) {
		Report("Out of memory", {});
	} catch (const std::exception &e) {
		Report(e.what(), {});
	}
	Exit_If_Due();
}

void Sequence::Report(const std::string &message, std::vector<std::string> paths)
{
	// The converter's messages name the paths typed in.
	paths.push_back(view_.Source());
	paths.push_back(view_.Output());
	// A timer that fires inside the box's own loop must not close the
	// window, and the box with it, before the user has read it.
	reporting_ = true;
	try {
		view_.Report_Error(Box_Text(message, paths));
	} catch (...) {
		reporting_ = false;
		throw;
	}
	reporting_ = false;
}

void Sequence::Convert_Clicked()
{
	Report_Failure([this] { Click_Convert(); });
}

void Sequence::Click_Convert()
{
	if (stage_ == Stage::assembling || stage_ == Stage::waiting) {
		// The second click of a double click on Convert is not a Cancel.
		if (started_valid_ &&
		    std::chrono::steady_clock::now() - started_ <
			std::chrono::milliseconds(view_.Double_Click_Ms()))
			return;
		Cancel_Scasm();
		return;
	}
	if (stage_ != Stage::idle)
		return;
	// Before anything is deleted or started.
	if (view_.Source().empty())
		throw Action_Error("Give the source file to assemble");
	if (view_.Output().empty())
		throw Action_Error("Give the output MDL file to write");
	Refuse_Source_The_Run_Deletes();
	Refuse_Output_The_Run_Destroys();
	Require_Template();
	started_ = std::chrono::steady_clock::now();
	started_valid_ = true;
	Take_Folder();
}

// One run at a time in a folder, or each would delete and write the
// other's Test.bgl: the folder is held before anything is deleted.
void Sequence::Take_Folder()
{
	// Our own last run's assembler, still in its grace, holds it yet: it
	// is ended before this run deletes anything.
	if (!lock_.Held() && Lock_Folder() == platform::Lock_Result::busy) {
		std::string folder = platform::Working_Folder();
		if (!view_.Waits_For_Folder())
			throw Action_Error("Another conversion is running in " + folder +
						   ": wait for it to end, or work in another folder",
					   {folder});
		view_.Tell_Waiting(Printable("Another conversion is running in " + folder +
					     ": waiting for it to end."));
		Set_Stage(Stage::waiting);
		view_.Start_Timer(Sequence_Timer::poll, kPollMs);
		return;
	}
	Start_Assembler();
}

platform::Lock_Result Sequence::Lock_Folder()
{
	std::string reason;
	platform::Lock_Result result = platform::Lock_Working_Folder(lock_, reason);
	if (result == platform::Lock_Result::refused) {
		std::string folder = platform::Working_Folder();
		throw Action_Error("Cannot hold the working folder " + folder + " for this run: " +
					   reason +
					   ".\nWithout it, another conversion there could mix its "
					   "files with this one's",
				   {folder});
	}
	if (result == platform::Lock_Result::unsupported) {
		std::string folder = platform::Working_Folder();
		view_.Warn(Printable("The working folder " + folder +
				     " cannot be held for this run (" + reason +
				     "): another conversion started there now could mix its "
				     "files with this one's."));
	}
	return result;
}

void Sequence::Start_Assembler()
{
	try {
		Run_Scasm();
	} catch (...) {
		End_Run();
		throw;
	}
}

void Sequence::Refuse_Source_The_Run_Deletes()
{
	// The assembler's files are deleted before it starts: a source of
	// such a name, in any spelling or through any link, would be gone.
	for (const char *name : {kScasmBgl.known, kScasmLog.known})
		if (platform::Same_File(view_.Source(), name))
			throw Action_Error("Give a source file other than " + std::string(name));
}

void Sequence::Refuse_Output_The_Run_Destroys()
{
	// The run would write over the source or the template, or Exit and
	// the next Convert would delete the output.
	std::string output = view_.Output();
	if (platform::Same_File(output, view_.Source()))
		throw Action_Error("Give an output MDL file other than the source file");
	for (const char *name : {kTemplate, kScasmBgl.known, kScasmLog.known})
		if (platform::Same_File(output, name))
			throw Action_Error("Give an output MDL file other than " + std::string(name));
	// The converter would open a stream of its own by that name: the
	// captured output Pemberlin reads its message from, say.
	if (platform::Names_Own_Stream(output))
		throw Action_Error("Give an output MDL file other than " + output +
				   ": Corvane would take it for a stream of its own, not Pemberlin's");
}

void Sequence::Require_Template()
{
	// The converter would find out only after the assembler had run, and
	// could say neither where it looked nor what stands there instead.
	platform::Template_Check check = platform::Check_Template(kTemplate);
	if (check.state != platform::Template_State::usable)
		throw Refuse_Template(check);
}

void Sequence::Exit_Clicked()
{
	Report_Failure([this] {
		if (stage_ == Stage::assembling || stage_ == Stage::waiting)
			Cancel_Scasm();
		else
			End_Scasm();
		// The converter may not have opened the BGL yet: let it
		// finish, for a while. An assembler asked to end may still
		// write test.bgl: let it go first. Exit_If_Due goes once
		// neither is left.
		exit_pending_ = true;
		if (stage_ == Stage::converting || !ending_.empty()) {
			view_.Disable_Buttons();
			if (stage_ == Stage::converting)
				view_.Start_Timer(Sequence_Timer::corvane_grace, kExitGraceMs);
		}
	});
}

void Sequence::Timer_Fired(Sequence_Timer timer)
{
	Report_Failure([this, timer] {
		switch (timer) {
		case Sequence_Timer::poll:
			Check_Files();
			break;
		case Sequence_Timer::corvane_grace:
			Corvane_Grace_Over();
			break;
		case Sequence_Timer::group_grace:
			Group_Grace_Over();
			break;
		}
	});
}

void Sequence::Child_Ended(Sequence_Child which)
{
	Report_Failure([this, which] {
		if (which == Sequence_Child::scasm)
			Scasm_Ended();
		else
			Corvane_Ended();
	});
}

void Sequence::Window_Closing()
{
	Report_Failure([this] { End_Scasm(); });
}

void Sequence::Interrupted()
{
	Report_Failure([this] {
		if (stage_ == Stage::assembling || stage_ == Stage::waiting)
			Cancel_Scasm();
		else if (stage_ == Stage::converting)
			view_.Start_Timer(Sequence_Timer::corvane_grace, kExitGraceMs);
	});
}

// Exit goes once nothing it waits on is left, and no box is up.
void Sequence::Exit_If_Due()
{
	if (exit_pending_ && !reporting_ && stage_ != Stage::converting && ending_.empty())
		Finish_Exit();
}

void Sequence::Finish_Exit()
{
	// Once: closing the window calls back into the sequence.
	exit_pending_ = false;
	view_.Stop_Timer(Sequence_Timer::corvane_grace);
	Kill_Ending_Groups();
	Delete_Test_Bgl();
	view_.Close();
}

void Sequence::Run_Scasm()
{
	// Nothing of an earlier run (an assembler that released its files but
	// never ended, a worker it left behind, one still in its grace) may
	// write into this run's files.
	view_.Stop_Watching(Sequence_Child::scasm);
	platform::Kill_Group(scasm_);
	Kill_Ending_Groups();
	// An earlier run's status must not stand beside this run's failure.
	view_.Clear_Status();
	for (const Scasm_File &file : {kScasmBgl, kScasmLog})
		Delete_Before_Assembling(file);
	scasm_ended_ = false;
	Command assembler = Find_Assembler({view_.Source(), kScasmBgl.written, "-l"});
	// The assembler's own words say why, should it fail: kept as they
	// come, so that a chatty one is never stopped by a full pipe.
	scasm_ = Start(assembler, platform::Child_Output::tail, platform::Process_Group::own,
		       Sequence_Child::scasm);
	scasm_hosted_ = assembler.hosted;
	Set_Stage(Stage::assembling);
	view_.Start_Timer(Sequence_Timer::poll, kPollMs);
}

// Left there, an earlier run's file would look finished to the wait, and
// be shown or converted as this run's should the assembler not write its
// own (it may not write there either).
void Sequence::Delete_Before_Assembling(const Scasm_File &file)
{
	platform::Removal left = platform::Delete_All_Cases(file.known);
	if (!left.Left())
		return;
	std::string folder = platform::Working_Folder();
	throw Action_Error("Cannot delete " + left.name + " in the working folder " + folder +
				   ": " + left.reason + ".\nIt is an earlier run's, and would be " +
				   (file.is_log ? "shown" : "converted") +
				   " in place of this run's: delete it, or work in another folder",
			   {folder});
}

void Sequence::Check_Files()
{
	if (stage_ == Stage::waiting) {
		platform::Lock_Result result;
		try {
			result = Lock_Folder();
		} catch (...) {
			view_.Stop_Timer(Sequence_Timer::poll);
			End_Run();
			throw;
		}
		if (result != platform::Lock_Result::busy)
			Start_Assembler();
		return;
	}
	if (stage_ != Stage::assembling)
		return;
	if (!Wait_For_File(kScasmLog) || !Wait_For_File(kScasmBgl))
		return;
	view_.Stop_Timer(Sequence_Timer::poll);
	Set_Stage(Stage::idle);
	// The folder stays held from the assembler's files to the
	// converter's end.
	try {
		Read_Error();
		Run_Corvane();
	} catch (...) {
		End_Run();
		throw;
	}
}

bool Sequence::Wait_For_File(const Scasm_File &file)
{
	platform::File_State state = platform::Probe_File(file.written, scasm_ended_);
	if (state == platform::File_State::finished)
		return true;
	if (!scasm_ended_)
		return false;
	// Whatever stands in the log's place is read: the read tells what is
	// wrong with it. A folder is never taken for the BGL.
	if (state == platform::File_State::folder && file.is_log)
		return true;

	// The assembler is gone, so the file will not come any more. Where it
	// left a log, that says why; a missing one is no news here. Told
	// before the run ends, which ends what is left of the assembler's
	// group and forgets how it ended.
	view_.Stop_Timer(Sequence_Timer::poll);
	Action_Error failure = Scasm_Failure_For(file, state);
	End_Run();
	throw failure;
}

Action_Error Sequence::Scasm_Failure_For(const Scasm_File &file, platform::File_State state)
{
	if (state == platform::File_State::read_only) {
		if (!file.is_log)
			Show_Log_Line();
		return Scasm_Failure("Scasm left " + std::string(file.known) + " read-only", false);
	}
	// The log's first line says why, where there is one; the box is where
	// the user looks.
	std::string reason;
	if (!file.is_log && Show_Log_Line() == 0)
		reason = view_.Status();
	return Scasm_Failure("Scasm ended without writing " + std::string(file.known) +
				     (reason.empty() ? "" : ": " + reason),
			     file.is_log);
}

// What the box says when the assembler failed: what it left undone, then
// how it ended and the last it wrote, within the box's lines. A Windows
// assembler that Wine could not even start wrote no log; where it is a
// 32-bit one, the likely reason is a Wine without 32-bit support.
Action_Error Sequence::Scasm_Failure(const std::string &what, bool no_log) const
{
	std::vector<std::string> lines = {With_Full_Stop(what)};
	std::vector<std::string> paths;
	// Then the assembler never ran: its host's end is no news of it.
	bool never_ran = no_log && !scasm_hosted_.empty() &&
			 platform::Windows_Program_Bits(scasm_hosted_) == 32;
	if (never_ran) {
		lines.push_back(scasm_hosted_ +
				" is a 32-bit Windows program, and Wine could not run it: "
				"this Wine has no 32-bit support.");
		lines.push_back("To add it on Debian, run as root: dpkg --add-architecture i386; "
				"apt update; apt install wine32:i386");
		paths.push_back(scasm_hosted_);
	}
	std::string end = platform::Describe_End(scasm_);
	std::string tail = platform::Read_Tail(scasm_, view_.Last_Words_Ms());
	// Where the tail was cut, its first character may have lost its start.
	if (tail.size() == platform::kTailLimit)
		tail.erase(0, Whole_Characters_From(tail, 0));
	std::vector<std::string> words = Last_Lines(tail, kMessageLines - lines.size() - 1);
	if (never_ran && !words.empty())
		lines.push_back("Wine ended; the last it wrote:");
	else if (!never_ran && (!end.empty() || !words.empty()))
		lines.push_back("Scasm ended" + (end.empty() ? "" : " with " + end) +
				(words.empty() ? "." : "; the last it wrote:"));
	lines.insert(lines.end(), words.begin(), words.end());
	std::string message;
	for (const std::string &line : lines)
		message += (message.empty() ? "" : "\n") + line;
	return Action_Error(message, paths);
}

void Sequence::Read_Error()
{
	if (int err = Show_Log_Line())
		throw Io_Error(err);
}

int Sequence::Show_Log_Line()
{
	std::vector<std::string> lines;
	// More than the field holds would be thrown away, and a log may have
	// no end at all. The lines after the first, the assembler's warnings
	// and errors, are read with them, for the status line's tip.
	int err = platform::Read_First_Lines(kScasmLog.written, view_.Status_Limit(), kTipLines,
					     lines);
	if (err != 0 || lines.empty())
		return err;
	view_.Show_Status(Within_Units(Shown_Log_Line(lines.front()), view_.Status_Limit()));
	std::string tip;
	for (const std::string &line : lines) {
		if (&line != &lines.front())
			tip += '\n';
		tip += Cut_Line(Shown_Log_Line(line), kMessageLineChars);
	}
	view_.Show_Status_Tip(tip);
	return 0;
}

void Sequence::Run_Corvane()
{
	// In a group of its own: a terminal's Ctrl+C goes to the whole group
	// it types in, and would end the converter at once, mid-file, where
	// an interrupt gives it kExitGraceMs to finish.
	// The file the assembler was told to write, or else one of its case
	// variants; never a folder of such a name.
	corvane_ = Start(Find_Command(kCorvane, {platform::Find_Name(kScasmBgl.written), view_.Output()}),
			 platform::Child_Output::whole, platform::Process_Group::own,
			 Sequence_Child::corvane);
	Set_Stage(Stage::converting);
}

void Sequence::Delete_Test_Bgl()
{
	// Never the BGL of another run in this folder: while one holds the
	// folder, the file is its.
	platform::Folder_Lock lock;
	if (!lock_.Held() && platform::Lock_Working_Folder(lock) == platform::Lock_Result::busy)
		return;
	platform::Delete_All_Cases(kScasmBgl.known);
}

platform::Child Sequence::Start(const Command &command, platform::Child_Output output,
				platform::Process_Group group, Sequence_Child which)
{
	platform::Child child;
	if (int err = platform::Start_Program(command.path, command.args, output, child, group))
		throw Action_Error("Cannot start " + command.path + ": " + std::strerror(err),
				   {command.path});
	// Unwatched, it would run on with nothing left to end it.
	try {
		view_.Watch_Child(which, child);
	} catch (...) {
		platform::Kill_Group(child);
		throw;
	}
	return child;
}

void Sequence::Scasm_Ended()
{
	// Not reaped yet: until it is, its number cannot be reused, and so
	// whatever it left behind in its group can still be ended safely.
	view_.Stop_Watching(Sequence_Child::scasm);
	scasm_ended_ = true;
	// Look at once: the files are as complete as they will ever be.
	Check_Files();
}

void Sequence::Corvane_Ended()
{
	view_.Stop_Watching(Sequence_Child::corvane);
	view_.Stop_Timer(Sequence_Timer::corvane_grace);
	// Told before the reap, which forgets how it ended.
	std::string end = platform::Describe_End(corvane_);
	int status;
	if (!platform::Reap_Child(corvane_, status))
		status = -1;
	// A converter may print without end; its first lines say enough.
	std::string output = platform::Read_Output(corvane_, kOutputLimit);
	End_Run();
	if (status == 0)
		return;

	// The converter's message opens with a line end and has none after.
	size_t from = output.find_first_not_of("\r\n");
	output = from == std::string::npos ? "" : output.substr(from);
	if (output.empty() && end.rfind("signal ", 0) == 0)
		output = "Corvane was ended by " + end;
	else if (output.empty())
		output = "Corvane failed with " +
			 (end.empty() ? "exit status " + std::to_string(status) : end);
	throw Action_Error(output);
}

// A converter that has not ended within its grace (its output a FIFO that
// nobody reads, say) is ended. It writes a new file beside the output and
// puts it in place only once it is whole, so an earlier output stays.
void Sequence::Corvane_Grace_Over()
{
	if (stage_ != Stage::converting)
		return;
	view_.Stop_Watching(Sequence_Child::corvane);
	platform::Kill_Child(corvane_);
	End_Run();
	throw Action_Error("Corvane did not end within " + std::to_string(kExitGraceMs / 1000) +
			   " s and was ended: " + view_.Output() + " was not written");
}

void Sequence::Cancel_Scasm()
{
	view_.Stop_Timer(Sequence_Timer::poll);
	End_Run();
}

void Sequence::End_Scasm()
{
	view_.Stop_Watching(Sequence_Child::scasm);
	if (!platform::Has_Process(scasm_))
		return;
	// What an assembler that has ended left in its group are strays: no
	// grace for them. A running one may tidy up first, without the window
	// waiting on it.
	if (scasm_ended_) {
		platform::Kill_Group(scasm_);
		return;
	}
	if (!platform::Ask_Group_To_End(scasm_)) {
		platform::Kill_Group(scasm_);
		return;
	}
	ending_.push_back(std::move(scasm_));
	view_.Start_Timer(Sequence_Timer::group_grace, kGroupGraceMs);
}

void Sequence::Kill_Ending_Groups()
{
	view_.Stop_Timer(Sequence_Timer::group_grace);
	for (platform::Child &child : ending_)
		platform::Kill_Group(child);
	ending_.clear();
}

void Sequence::Group_Grace_Over()
{
	Kill_Ending_Groups();
	Release_Folder_If_Done();
}

void Sequence::Set_Stage(Stage stage)
{
	stage_ = stage;
	// While the assembler runs, or the run waits for the folder, the
	// Convert button is how to stop it.
	bool stoppable = stage == Stage::assembling || stage == Stage::waiting;
	view_.Show_Convert(stoppable, stage != Stage::converting && !exit_pending_);
	view_.Show_Busy(stoppable);
}

void Sequence::End_Run()
{
	Set_Stage(Stage::idle);
	// What is left of the assembler is ended with the run: one that
	// released its files but lingers, or a worker it left, could still
	// write Test.bgl, and must not once another run has the folder.
	End_Scasm();
	Release_Folder_If_Done();
}

// The folder goes once nothing of the run is left that could write in it:
// neither the converter nor the assembler nor anything of its group.
void Sequence::Release_Folder_If_Done()
{
	if (stage_ == Stage::idle && ending_.empty() && !platform::Has_Process(scasm_) &&
	    !platform::Has_Process(corvane_))
		lock_.Release();
}
