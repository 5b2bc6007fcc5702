#include "main.h"

#include "errors.h"

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QShowEvent>
#include <QSocketNotifier>
#include <QWindow>

#include <algorithm>
#include <cstring>

namespace {

constexpr char kScasm[] = "Scasm";
constexpr char kCorvane[] = "Corvane";
constexpr char kTestBgl[] = "Test.bgl";
constexpr char kScasmLog[] = "Scaerror.log";

// The window's place and outer size, frame included.
constexpr int kLeft = 200;
constexpr int kTop = 108;
constexpr int kOuterWidth = 335;
constexpr int kOuterHeight = 170;

std::string Text_Of(const QLineEdit *edit)
{
	return edit->text().toStdString();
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
	// ones cut to Arial's metrics come closest to its widths, so the
	// captions fit their labels.
	QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
				   {QStringLiteral("Microsoft Sans Serif"),
				    QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
				    QStringLiteral("Arial")});
	QFont f = font();
	f.setStyleHint(QFont::SansSerif);
	setFont(f);
	// Labels size themselves to their captions, so that a face a little
	// wider than the designed one cuts nothing off; they stay in place.
	for (QLabel *label : {Label1, Label2, Label3, Label4})
		label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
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

	move(kLeft, kTop);
	Edit1->setFocus();
}

TForm1::~TForm1()
{
	// Children outlive the window: a running converter still finishes the
	// user's file. Only our watches on them go.
	Stop_Watching(scasm_watch_);
	Stop_Watching(corvane_watch_);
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
	Run_Scasm();
}

void TForm1::Button2Click()
{
	if (stage_ == Stage::assembling)
		Cancel_Scasm();
	if (stage_ == Stage::converting) {
		// The converter may not have opened the BGL yet: let it finish.
		exit_pending_ = true;
		Button1->setEnabled(false);
		Button2->setEnabled(false);
		exit_grace_.start();
		return;
	}
	Finish_Exit();
}

void TForm1::Finish_Exit()
{
	exit_grace_.stop();
	Delete_Test_Bgl();
	close();
}

void TForm1::Run_Scasm()
{
	// An assembler of an earlier run that released its files but never
	// ended must not write into this run's files.
	if (scasm_watch_) {
		Stop_Watching(scasm_watch_);
		platform::Kill_Child(scasm_);
	}
	platform::Delete_All_Cases(kTestBgl);
	platform::Delete_All_Cases(kScasmLog);
	scasm_ended_ = false;
	scasm_ = Start(kScasm, {Text_Of(Edit1), "test.bgl", "-l"}, false,
		       scasm_watch_, &TForm1::Scasm_Ended);
	Set_Stage(Stage::assembling);
	poll_.start();
}

void TForm1::Check_Files()
{
	if (stage_ != Stage::assembling)
		return;
	if (!Wait_For_File(kScasmLog) || !Wait_For_File(kTestBgl))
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

	// The assembler is gone, so the file will not come any more. Where it
	// left a log, that says why; a missing one is no news here.
	poll_.stop();
	Set_Stage(Stage::idle);
	if (std::strcmp(name, kTestBgl) == 0)
		Show_Log_Line();
	if (state == platform::File_State::read_only)
		throw Action_Error("Scasm left " + std::string(name) + " read-only");
	throw Action_Error("Scasm ended without writing " + std::string(name));
}

void TForm1::Read_Error()
{
	if (int err = Show_Log_Line())
		throw Io_Error(err);
}

int TForm1::Show_Log_Line()
{
	std::string line;
	int err = platform::Read_First_Line(kScasmLog, line);
	if (err == 0)
		// A zero byte ends what the field shows.
		Edit3->setText(QString::fromStdString(line.c_str()));
	return err;
}

void TForm1::Run_Corvane()
{
	corvane_ = Start(kCorvane, {platform::Find_Name(kTestBgl), Text_Of(Edit2)}, true,
			 corvane_watch_, &TForm1::Corvane_Ended);
	Set_Stage(Stage::converting);
}

void TForm1::Delete_Test_Bgl()
{
	platform::Delete_All_Cases(kTestBgl);
}

platform::Child TForm1::Start(const char *program, const std::vector<std::string> &args,
			      bool capture_output, QSocketNotifier *&watch,
			      void (TForm1::*on_end)())
{
	std::string path = platform::Find_Program(program, platform::Program_Folders());
	if (path.empty())
		throw Action_Error("Cannot start " + std::string(program) +
				   ": it is neither beside Pemberlin nor on the PATH");
	platform::Child child;
	if (int err = platform::Start_Program(path, args, capture_output, child))
		throw Action_Error("Cannot start " + path + ": " + std::strerror(err));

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
	// The watch goes before the reap closes the descriptor it watches.
	Stop_Watching(scasm_watch_);
	int status;
	platform::Reap_Child(scasm_, status);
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
	std::string output = platform::Read_Output(corvane_);
	Set_Stage(Stage::idle);
	if (exit_pending_)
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
	Stop_Watching(scasm_watch_);
	platform::Kill_Child(scasm_);
	Set_Stage(Stage::idle);
}

void TForm1::Set_Stage(Stage stage)
{
	stage_ = stage;
	// While the assembler runs, the Convert button is how to stop it.
	Button1->setText(stage == Stage::assembling ? tr("&Cancel") : tr("&Convert"));
	Button1->setEnabled(stage != Stage::converting && !exit_pending_);
}
