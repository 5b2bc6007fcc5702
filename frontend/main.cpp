#include "main.h"

#include "errors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QShowEvent>
#include <QSocketNotifier>
#include <QWindow>

#include <algorithm>
#include <csignal>
#include <cstring>

namespace {

constexpr char kScasm[] = "Scasm";
constexpr char kCorvane[] = "Corvane";
constexpr char kTestBgl[] = "Test.bgl";
// The BGL's name as the assembler is told it.
constexpr char kScasmBgl[] = "test.bgl";
constexpr char kScasmLog[] = "Scaerror.log";
constexpr char kTemplate[] = "Data.dat";

// The window's place and outer size, frame included.
constexpr int kLeft = 200;
constexpr int kTop = 108;
constexpr int kOuterWidth = 335;
constexpr int kOuterHeight = 170;

std::string Text_Of(const QLineEdit *edit)
{
	return edit->text().toStdString();
}

Command Find_Command(const char *program, std::vector<std::string> args)
{
	std::string path = platform::Find_Program(program, platform::Program_Folders());
	if (path.empty())
		throw Action_Error("Cannot start " + std::string(program) +
				   ": it is neither beside Pemberlin nor on the PATH");
	return {path, std::move(args)};
}

#ifndef _WIN32
constexpr char kScasmExe[] = "Scasm.exe";
constexpr char kWine[] = "wine";

// The real assembler is a Windows program. Where no native one is found,
// one for Windows is started through Wine, with the same arguments after
// its path; false if there is none either.
bool Find_Windows_Assembler(const std::vector<std::string> &args, Command &command)
{
	std::string exe = platform::Find_File_Any_Case(kScasmExe, platform::Program_Folders());
	if (exe.empty())
		return false;
	std::string wine = platform::Find_Program(kWine, platform::Path_Folders());
	if (wine.empty())
		throw Action_Error("Cannot start " + exe +
				   ": this assembler is a Windows program and needs Wine, "
				   "which is not on the PATH");
	command.path = wine;
	command.args = {exe};
	command.args.insert(command.args.end(), args.begin(), args.end());
	return true;
}
#endif

Command Find_Assembler(std::vector<std::string> args)
{
#ifndef _WIN32
	Command windows;
	if (platform::Find_Program(kScasm, platform::Program_Folders()).empty() &&
	    Find_Windows_Assembler(args, windows))
		return windows;
#endif
	return Find_Command(kScasm, std::move(args));
}

} // namespace

// The icons are compiled into a static library, whose resources a linker
// drops unless something names them.
static void Load_Resources()
{
	Q_INIT_RESOURCE(pemberlin);
}

TForm1::TForm1(QWidget *parent)
	: QWidget(parent)
{
	Load_Resources();
	setupUi(this);

	// Where "MS Sans Serif" is missing, the nearest sans-serif face: the
	// ones cut to Arial's (or Helvetica's) metrics come closest to its
	// widths. Failing those, DejaVu's sans-serif faces, narrow cut first,
	// rather than whichever face the font configuration picks (with DejaVu
	// alone, its mathematical one).
	QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
				   {QStringLiteral("Microsoft Sans Serif"),
				    QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
				    QStringLiteral("Nimbus Sans"), QStringLiteral("Nimbus Sans L"),
				    QStringLiteral("Arial"), QStringLiteral("Helvetica"),
				    QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
	QFont f = font();
	f.setStyleHint(QFont::SansSerif);
	setFont(f);
	Fit_Captions();
	// A form description holds one picture per icon; the small one joins
	// here.
	QIcon icon = windowIcon();
	icon.addFile(QStringLiteral(":/icons/pemberlin-16.png"));
	setWindowIcon(icon);

	connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
	connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
	connect(&poll_, &QTimer::timeout, this, &TForm1::Check_Files);
	poll_.setInterval(kPollMs);
	exit_grace_.setSingleShot(true);
	exit_grace_.setInterval(kExitGraceMs);
	connect(&exit_grace_, &QTimer::timeout, this, &TForm1::Finish_Exit);
	group_grace_.setSingleShot(true);
	group_grace_.setInterval(kGroupGraceMs);
	connect(&group_grace_, &QTimer::timeout, this, &TForm1::Group_Grace_Over);

	move(kLeft, kTop);
	Edit1->setFocus();
}

TForm1::~TForm1()
{
	// A running converter outlives the window: it still finishes the
	// user's file. Nothing of an assembler may: no event loop is left to
	// wait on, so its grace is waited for here.
	Stop_Watching(scasm_watch_);
	Stop_Watching(corvane_watch_);
	for (platform::Child &child : ending_)
		platform::End_Group(child, kGroupGraceMs);
	platform::End_Group(scasm_, kGroupGraceMs);
}

void TForm1::closeEvent(QCloseEvent *event)
{
	// However the window goes, the assembler goes with it; files stay.
	End_Scasm();
	QWidget::closeEvent(event);
}

// Even those may draw the captions a little wider than the designed face,
// and whatever other face the machine has wider still: the labels keep
// their designed size and the font gets smaller instead, a pixel at a time,
// until every caption fits.
void TForm1::Fit_Captions()
{
	static constexpr int kSmallestPixels = 6;
	QFont f = font();
	int pixels = QFontInfo(f).pixelSize();
	// Kept in points, as designed: the size a pixel smaller, in points.
	const qreal points_per_pixel = 72.0 / logicalDpiY();
	while (!Captions_Fit() && pixels > kSmallestPixels) {
		f.setPointSizeF(--pixels * points_per_pixel);
		setFont(f);
	}
}

bool TForm1::Captions_Fit() const
{
	for (const QLabel *label : {Label1, Label2, Label3, Label4}) {
		int needed = std::max(label->fontMetrics().horizontalAdvance(label->text()),
				      label->sizeHint().width());
		if (needed > label->width())
			return false;
	}
	return true;
}

void TForm1::showEvent(QShowEvent *event)
{
	QWidget::showEvent(event);
	if (!event->spontaneous())
		QTimer::singleShot(0, this, &TForm1::Fit_Outer_Size);
}

void TForm1::Fit_Outer_Size()
{
	// The frame is the window manager's, and it tells its size only a
	// moment after the window is shown: look again a few times until it
	// has, then size the inside so that the whole comes as near the
	// designed outer size as it allows, and put the frame in its place.
	static constexpr int kTries = 20;
	static constexpr int kTryEveryMs = 25;
	QMargins m = windowHandle() ? windowHandle()->frameMargins() : QMargins();
	if (m.isNull() && ++frame_tries_ < kTries)
		QTimer::singleShot(kTryEveryMs, this, &TForm1::Fit_Outer_Size);
	resize(kOuterWidth - m.left() - m.right(), kOuterHeight - m.top() - m.bottom());
	move(kLeft, kTop);
}

void TForm1::Button1Click()
{
	if (stage_ == Stage::assembling) {
		// The second click of a double click on Convert is not a Cancel.
		if (started_.isValid() &&
		    started_.elapsed() < QApplication::doubleClickInterval())
			return;
		Cancel_Scasm();
		return;
	}
	if (stage_ != Stage::idle)
		return;
	// Before anything is deleted or started.
	if (Edit1->text().isEmpty())
		throw Action_Error("Give the source file to assemble");
	if (Edit2->text().isEmpty())
		throw Action_Error("Give the output MDL file to write");
	Refuse_Output_The_Run_Destroys();
	Run_Scasm();
}

void TForm1::Refuse_Output_The_Run_Destroys()
{
	// The run would write over the source or the template, or Exit and
	// the next Convert would delete the output.
	std::string output = Text_Of(Edit2);
	if (platform::Same_File(output, Text_Of(Edit1)))
		throw Action_Error("Give an output MDL file other than the source file");
	for (const char *name : {kTemplate, kTestBgl, kScasmLog})
		if (platform::Same_File(output, name))
			throw Action_Error("Give an output MDL file other than " + std::string(name));
}

void TForm1::Button2Click()
{
	if (stage_ == Stage::assembling)
		Cancel_Scasm();
	else
		End_Scasm();
	// The converter may not have opened the BGL yet: let it finish. An
	// assembler asked to end may still write test.bgl: let it go first.
	if (stage_ == Stage::converting || !ending_.empty()) {
		exit_pending_ = true;
		Button1->setEnabled(false);
		Button2->setEnabled(false);
		if (stage_ == Stage::converting)
			exit_grace_.start();
		return;
	}
	Finish_Exit();
}

void TForm1::Finish_Exit()
{
	exit_grace_.stop();
	Kill_Ending_Groups();
	Delete_Test_Bgl();
	close();
}

void TForm1::Run_Scasm()
{
	// Nothing of an earlier run (an assembler that released its files but
	// never ended, a worker it left behind, one still in its grace) may
	// write into this run's files.
	Stop_Watching(scasm_watch_);
	platform::Kill_Group(scasm_);
	Kill_Ending_Groups();
	// An earlier run's status must not stand beside this run's failure.
	Edit3->clear();
	platform::Delete_All_Cases(kTestBgl);
	platform::Delete_All_Cases(kScasmLog);
	scasm_ended_ = false;
	scasm_ = Start(Find_Assembler({Text_Of(Edit1), kScasmBgl, "-l"}), false,
		       platform::Process_Group::own, scasm_watch_, &TForm1::Scasm_Ended);
	started_.start();
	Set_Stage(Stage::assembling);
	poll_.start();
}

void TForm1::Check_Files()
{
	if (stage_ != Stage::assembling)
		return;
	if (!Wait_For_File(kScasmLog) || !Wait_For_File(kScasmBgl))
		return;
	poll_.stop();
	Set_Stage(Stage::idle);
	Read_Error();
	Run_Corvane();
}

bool TForm1::Wait_For_File(const char *name)
{
	platform::File_State state = platform::Probe_File(name, scasm_ended_);
	if (state == platform::File_State::finished)
		return true;
	if (!scasm_ended_)
		return false;
	// Whatever stands in the log's place is read: the read tells what is
	// wrong with it. A folder is never taken for the BGL.
	if (state == platform::File_State::folder && std::strcmp(name, kScasmLog) == 0)
		return true;

	// The assembler is gone, so the file will not come any more. Where it
	// left a log, that says why; a missing one is no news here.
	poll_.stop();
	Set_Stage(Stage::idle);
	bool is_bgl = std::strcmp(name, kScasmBgl) == 0;
	// Named as the user knows it.
	std::string shown_name = is_bgl ? kTestBgl : name;
	if (state == platform::File_State::read_only) {
		if (is_bgl)
			Show_Log_Line();
		throw Action_Error("Scasm left " + shown_name + " read-only");
	}
	// The log's first line says why, where there is one; the box is where
	// the user looks.
	std::string reason;
	if (is_bgl && Show_Log_Line() == 0)
		reason = Edit3->text().toStdString();
	throw Action_Error("Scasm ended without writing " + shown_name +
			   (reason.empty() ? "" : ": " + reason));
}

void TForm1::Read_Error()
{
	if (int err = Show_Log_Line())
		throw Io_Error(err);
}

int TForm1::Show_Log_Line()
{
	std::string line;
	// More than the field holds would be thrown away, and a log may have
	// no end at all.
	int err = platform::Read_First_Line(kScasmLog, static_cast<size_t>(Edit3->maxLength()), line);
	if (err == 0) {
		// A zero byte ends what the field shows.
		Edit3->setText(QString::fromStdString(line.c_str()));
		// The beginning says what went wrong; the end may be out of view.
		Edit3->setCursorPosition(0);
	}
	return err;
}

void TForm1::Run_Corvane()
{
	// The file the assembler was told to write, or else one of its case
	// variants; never a folder of such a name.
	corvane_ = Start(Find_Command(kCorvane, {platform::Find_Name(kScasmBgl), Text_Of(Edit2)}),
			 true, platform::Process_Group::shared, corvane_watch_,
			 &TForm1::Corvane_Ended);
	Set_Stage(Stage::converting);
}

void TForm1::Delete_Test_Bgl()
{
	platform::Delete_All_Cases(kTestBgl);
}

platform::Child TForm1::Start(const Command &command, bool capture_output,
			      platform::Process_Group group, QSocketNotifier *&watch,
			      void (TForm1::*on_end)())
{
	platform::Child child;
	if (int err = platform::Start_Program(command.path, command.args, capture_output,
					      child, group))
		throw Action_Error("Cannot start " + command.path + ": " + std::strerror(err));

	watch = new QSocketNotifier(child.pidfd, QSocketNotifier::Read, this);
	connect(watch, &QSocketNotifier::activated, this, on_end);
	return child;
}

void TForm1::Stop_Watching(QSocketNotifier *&watch)
{
	if (!watch)
		return;
	watch->setEnabled(false);
	watch->deleteLater();
	watch = nullptr;
}

void TForm1::Scasm_Ended()
{
	// Not reaped yet: until it is, its number cannot be reused, and so
	// whatever it left behind in its group can still be ended safely.
	Stop_Watching(scasm_watch_);
	scasm_ended_ = true;
	// Look at once: the files are as complete as they will ever be.
	Check_Files();
}

void TForm1::Corvane_Ended()
{
	Stop_Watching(corvane_watch_);
	int status;
	if (!platform::Reap_Child(corvane_, status))
		status = -1;
	// A converter may print without end; its first lines say enough.
	std::string output = platform::Read_Output(corvane_, kOutputLimit);
	Set_Stage(Stage::idle);
	if (exit_pending_ && ending_.empty())
		QTimer::singleShot(0, this, &TForm1::Finish_Exit);
	if (status == 0)
		return;

	// The converter's message opens with a line end and has none after.
	size_t from = output.find_first_not_of("\r\n");
	output = from == std::string::npos ? "" : output.substr(from);
	if (output.empty())
		output = "Corvane failed with exit status " + std::to_string(status);
	throw Action_Error(output);
}

void TForm1::Cancel_Scasm()
{
	poll_.stop();
	End_Scasm();
	Set_Stage(Stage::idle);
}

void TForm1::End_Scasm()
{
	Stop_Watching(scasm_watch_);
	if (scasm_.pid <= 0)
		return;
	// What an assembler that has ended left in its group are strays: no
	// grace for them. A running one may tidy up first, without the window
	// waiting on it.
	if (scasm_ended_) {
		platform::Kill_Group(scasm_);
		return;
	}
	platform::Signal_Group(scasm_, SIGTERM);
	ending_.push_back(scasm_);
	scasm_ = platform::Child();
	group_grace_.start();
}

void TForm1::Kill_Ending_Groups()
{
	group_grace_.stop();
	for (platform::Child &child : ending_)
		platform::Kill_Group(child);
	ending_.clear();
}

void TForm1::Group_Grace_Over()
{
	Kill_Ending_Groups();
	if (exit_pending_ && stage_ != Stage::converting)
		Finish_Exit();
}

void TForm1::Set_Stage(Stage stage)
{
	stage_ = stage;
	// While the assembler runs, the Convert button is how to stop it.
	Button1->setText(stage == Stage::assembling ? tr("&Cancel") : tr("&Convert"));
	bool enable = stage != Stage::converting && !exit_pending_;
	if (!enable && Button1->isEnabled() && Button1->hasFocus()) {
		Button1->setEnabled(false);
		focus_moved_to_ = focusWidget();
	}
	Button1->setEnabled(enable);
	// A keyboard user's next Space converts again rather than quitting,
	// unless the focus has been moved on purpose meanwhile.
	if (enable && focus_moved_to_) {
		if (focusWidget() == focus_moved_to_)
			Button1->setFocus(Qt::OtherFocusReason);
		focus_moved_to_ = nullptr;
	}
	if (stage == Stage::assembling)
		setCursor(Qt::BusyCursor);
	else
		unsetCursor();
}
