#include "console.h"

#include "errors.h"
#include "files.h"
#include "platform.h"
#include "sequence.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The sequence shown without a window: the paths come from the command
// line, the status line and the box's messages go to the text, and the
// loop waits on the children and the timers' deadlines.
class Console_View : private Sequence_View {
public:
	Console_View(const Command_Line &line, Console_Text &text)
		: line_(line), text_(text), sequence_(*this)
	{
	}
	~Console_View() override
	{
		// The sequence itself ends what is left of an assembler.
		Stop_Watching(Sequence_Child::scasm);
		Stop_Watching(Sequence_Child::corvane);
	}
	Console_View(const Console_View &) = delete;
	Console_View &operator=(const Console_View &) = delete;

	// The run and then what closing the window does; the exit status.
	int Run();
	// The interrupt that came during the run, if one did.
	std::optional<int> Interrupt() const { return interrupt_; }

private:
	struct Timer {
		bool running = false;
		Clock::time_point due;
		int period_ms = 0; // 0 for a timer that fires once
	};

	std::string Source() const override { return line_.source; }
	std::string Output() const override { return line_.output; }
	std::string Status() const override { return status_; }
	size_t Status_Limit() const override { return kFieldLimit; }
	void Clear_Status() override { status_.clear(); }
	void Show_Status(const std::string &line) override;
	void Show_Convert(bool cancel, bool) override { assembling_ = cancel; }
	void Disable_Buttons() override {}
	void Show_Busy(bool) override {}
	void Report_Error(const std::string &message) override;
	void Close() override {}
	// Nothing but an interrupt presses Cancel, and never by a double click.
	int Double_Click_Ms() const override { return 0; }
	// As flock(1) does: a script's runs in one folder take their turns.
	bool Waits_For_Folder() const override { return true; }
	void Tell_Waiting(const std::string &message) override;
	void Warn(const std::string &message) override;
	void Start_Timer(Sequence_Timer timer, int ms) override;
	void Stop_Timer(Sequence_Timer timer) override;
	void Watch_Child(Sequence_Child which, const platform::Child &child) override;
	void Stop_Watching(Sequence_Child which) override;

	template <typename Condition> void Wait_While(Condition condition);
	void Take_Next_Event();
	int Next_Timeout() const;
	// Each event the sequence hears of, handed on: a timer, a child's
	// end, as the windows hand them, and an interrupt.
	void On_Timer(Sequence_Timer timer);
	void On_Child_Ended(Sequence_Child which);
	void On_Interrupt(int interrupt);
	void Fire_Due_Timers();
	bool Is_Watching(Sequence_Child which) const;
	bool Has_Timers() const;

	const Command_Line &line_;
	Console_Text &text_;
	std::string status_;
	bool assembling_ = false;
	bool converter_started_ = false;
	// A message for the box was given: the run failed.
	bool reported_ = false;
	// Some of the text did not go out.
	bool unwritten_ = false;
	bool warned_ = false;
	std::optional<int> interrupt_;
	// One for each Sequence_Timer.
	std::array<Timer, 3> timers_;
	// What tells each child's end, by Sequence_Child.
	std::array<std::optional<platform::End_Signal>, 2> watches_;
	// Last: it goes first, while the view can still be told things.
	Sequence sequence_;
};

int Console_View::Run()
{
	sequence_.Convert_Clicked();
	// The run lasts while Convert would read Cancel, or the converter runs.
	Wait_While([this] { return assembling_ || Is_Watching(Sequence_Child::corvane); });
	bool converted = converter_started_ && !reported_;
	// Then what closing the window does: an assembler still there, one
	// that released its files and lingers on, is ended, and its grace
	// waited out before Test.bgl goes, which it might still write.
	sequence_.Window_Closing();
	Wait_While([this] { return Has_Timers() || Is_Watching(Sequence_Child::scasm); });
	// A run that failed, if only to say so, leaves Test.bgl to look into.
	bool succeeded = converted && !unwritten_;
	if (succeeded && !line_.keep)
		sequence_.Delete_Test_Bgl();
	// One that came once there was nothing left to wait on still counts.
	platform::Event last = platform::Wait_For_Event({}, 0);
	if (last.kind == platform::Event::Kind::interrupt)
		On_Interrupt(last.interrupt);
	return succeeded ? 0 : 1;
}

template <typename Condition> void Console_View::Wait_While(Condition condition)
{
	while (condition())
		Take_Next_Event();
}

void Console_View::Take_Next_Event()
{
	std::vector<platform::End_Signal> ends;
	std::vector<Sequence_Child> whose;
	for (Sequence_Child which : {Sequence_Child::scasm, Sequence_Child::corvane}) {
		if (const auto &watch = watches_[static_cast<size_t>(which)]) {
			ends.push_back(*watch);
			whose.push_back(which);
		}
	}
	platform::Event event = platform::Wait_For_Event(ends, Next_Timeout());
	if (event.kind == platform::Event::Kind::child_ended)
		On_Child_Ended(whose[event.child]);
	else if (event.kind == platform::Event::Kind::interrupt)
		On_Interrupt(event.interrupt);
	Fire_Due_Timers();
}

void Console_View::On_Timer(Sequence_Timer timer)
{
	sequence_.Timer_Fired(timer);
}

void Console_View::On_Child_Ended(Sequence_Child which)
{
	Stop_Watching(which);
	sequence_.Child_Ended(which);
}

// Until the nearest deadline, rounded up so that it has passed on waking;
// -1 with none.
int Console_View::Next_Timeout() const
{
	std::optional<Clock::time_point> nearest;
	for (const Timer &timer : timers_)
		if (timer.running && (!nearest || timer.due < *nearest))
			nearest = timer.due;
	if (!nearest)
		return -1;
	auto left = std::chrono::ceil<std::chrono::milliseconds>(*nearest - Clock::now());
	return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

void Console_View::Fire_Due_Timers()
{
	for (size_t i = 0; i < timers_.size(); ++i) {
		Timer &timer = timers_[i];
		Clock::time_point now = Clock::now();
		// One that an earlier one stopped or started anew is not due.
		if (!timer.running || timer.due > now)
			continue;
		if (timer.period_ms > 0) {
			// Ticks missed are not made up in a burst.
			timer.due = std::max(timer.due + std::chrono::milliseconds(timer.period_ms),
					     now);
		} else {
			timer.running = false;
		}
		On_Timer(static_cast<Sequence_Timer>(i));
	}
}

// While the assembler runs, or the run waits for the folder, an interrupt
// is Cancel; a converter is let finish for Exit's grace, so that its MDL is
// whole or not written at all. Either way the program ends by the first
// interrupt once the run is over; later ones change nothing.
void Console_View::On_Interrupt(int interrupt)
{
	if (interrupt_)
		return;
	interrupt_ = interrupt;
	sequence_.Interrupted();
}

void Console_View::Tell_Waiting(const std::string &message)
{
	if (!text_.Write_Message(message))
		unwritten_ = true;
}

// Once: a run that waits for the folder tries to lock it again and again.
void Console_View::Warn(const std::string &message)
{
	if (warned_)
		return;
	warned_ = true;
	if (!text_.Write_Message(message))
		unwritten_ = true;
}

void Console_View::Show_Status(const std::string &line)
{
	status_ = line;
	// One line: a terminal would break it at a line feed of its own.
	if (text_.Write_Status(line.substr(0, line.find('\n'))))
		return;
	// The run goes on: the MDL is still worth writing.
	unwritten_ = true;
	text_.Write_Message("Cannot write the status line: " + files::Reason(files::Last_Error()) +
			    ".");
}

void Console_View::Report_Error(const std::string &message)
{
	reported_ = true;
	if (!text_.Write_Message(message))
		unwritten_ = true;
}

void Console_View::Start_Timer(Sequence_Timer timer, int ms)
{
	Timer &t = timers_[static_cast<size_t>(timer)];
	t.running = true;
	t.due = Clock::now() + std::chrono::milliseconds(ms);
	t.period_ms = timer == Sequence_Timer::poll ? ms : 0;
}

void Console_View::Stop_Timer(Sequence_Timer timer)
{
	timers_[static_cast<size_t>(timer)].running = false;
}

void Console_View::Watch_Child(Sequence_Child which, const platform::Child &child)
{
	if (which == Sequence_Child::corvane)
		converter_started_ = true;
	watches_[static_cast<size_t>(which)] = platform::End_Signal_Of(child);
}

void Console_View::Stop_Watching(Sequence_Child which)
{
	watches_[static_cast<size_t>(which)].reset();
}

bool Console_View::Is_Watching(Sequence_Child which) const
{
	return watches_[static_cast<size_t>(which)].has_value();
}

bool Console_View::Has_Timers() const
{
	for (const Timer &timer : timers_)
		if (timer.running)
			return true;
	return false;
}

} // namespace

bool Standard_Text::Write_Status(const std::string &line)
{
	return files::Write_Text(files::Standard_Output(), line + "\n");
}

bool Standard_Text::Write_Message(const std::string &message)
{
	return files::Write_Text(files::Standard_Error(), message + "\n");
}

bool Gathered_Text::Write_Status(const std::string &line)
{
	text_ += line + "\n";
	return true;
}

bool Gathered_Text::Write_Message(const std::string &message)
{
	text_ += message + "\n";
	return true;
}

int Convert_In_Console(const Command_Line &line, Console_Text &text)
{
	if (int err = platform::Hold_Interrupts()) {
		text.Write_Message(std::string("Cannot hold back interrupts: ") + std::strerror(err) +
				   ".");
		return 1;
	}
	std::optional<int> interrupt;
	int status;
	{
		Console_View view(line, text);
		status = view.Run();
		interrupt = view.Interrupt();
	}
	if (interrupt)
		platform::End_By_Interrupt(*interrupt);
	return status;
}
