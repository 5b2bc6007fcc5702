// The Convert and Exit actions, run against fake assemblers and converters
// in a scratch folder, through the application's own error handling.
#include "application.h"
#include "../expected_texts.h"
#include "errors.h"
#include "harness.h"
#include "status_field.h"
#include "platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "fake.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

namespace {

// The words the views' tests all expect, as Qt's string.
QString Expected(const std::string &text)
{
	return QString::fromStdString(text);
}

// The box's title as the README promises it, whatever this test program
// is called: the window program started on its own titles it so.
QString Title()
{
	return QStringLiteral("Pemberlin");
}

// `whole` with "{own folder}" standing for this test program's folder, as
// a window run in this process names its own; the box may shorten a path
// in its middle, with "…", where its line is too short for it.
bool Box_Reads(const QString &text, QString whole)
{
	whole.replace("{own folder}", QCoreApplication::applicationDirPath());
	if (text == whole)
		return true;
	const qsizetype cut = text.indexOf(QChar(0x2026));
	return cut > 0 && text.size() < whole.size() && whole.startsWith(text.left(cut)) &&
	       whole.endsWith(text.mid(cut + 1));
}

// The refusal a window gives while another run holds its folder.
QString Folder_Taken()
{
	return Expected(expected::Folder_Taken(QDir::currentPath().toStdString()));
}

// A FIFO that tells whether anything opened it, and never holds up one
// that does: a writer stands ready at its other end until the watch ends.
class Watched_Fifo {
public:
	explicit Watched_Fifo(const QString &path)
		: path_(QFile::encodeName(path))
	{
		if (mkfifo(path_.constData(), 0600) != 0)
			return;
		watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
		if (watch_ >= 0 && inotify_add_watch(watch_, path_.constData(), IN_OPEN) < 0) {
			close(watch_);
			watch_ = -1;
		}
		writer_ = std::thread([this] {
			while (!over_) {
				int fd = open(path_.constData(), O_WRONLY | O_CLOEXEC);
				if (fd < 0)
					return;
				close(fd);
			}
		});
	}
	~Watched_Fifo()
	{
		over_ = true;
		// A reader of our own lets the writer's open return.
		int fd = open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
		if (writer_.joinable())
			writer_.join();
		if (fd >= 0)
			close(fd);
		if (watch_ >= 0)
			close(watch_);
	}
	bool Ready() const { return watch_ >= 0; }
	// Whether anything has opened it so far.
	bool Opened() const
	{
		char events[4096];
		return read(watch_, events, sizeof events) > 0;
	}

private:
	QByteArray path_;
	int watch_ = -1;
	std::atomic<bool> over_{false};
	std::thread writer_;
};

// The real box for `text`, as the user would see it: its text and format,
// read once it is up, and then dismissed.
std::pair<QString, Qt::TextFormat> Show_Real_Box(const QString &text)
{
	std::pair<QString, Qt::TextFormat> shown;
	QTimer look;
	QObject::connect(&look, &QTimer::timeout, [&] {
		auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
		if (!box)
			return;
		look.stop();
		auto *label = box->findChild<QLabel *>("qt_msgbox_label");
		shown = {label ? label->text() : QString(), box->textFormat()};
		box->accept();
	});
	look.start(10);
	Pemberlin_Application::Set_Error_Box(nullptr);
	Pemberlin_Application::Show_Error(text.toStdString());
	return shown;
}

} // namespace

class Sequence_Test : public QObject {
	Q_OBJECT

private slots:
	void convertsWithTheStandInAssembler();
	void waitsForClosedFilesWhileTheWindowAnswers();
	void statusLineIsTheLogsFirstLine_data();
	void statusLineIsTheLogsFirstLine();
	void theNextRunStartsWithoutTheTip();
	void markupFromOutsideIsShownAsText_data();
	void markupFromOutsideIsShownAsText();
	void assemblerThatEndsWithoutItsFiles_data();
	void assemblerThatEndsWithoutItsFiles();
	void cancelEndsTheAssembler();
	void programsThatCannotStart_data();
	void programsThatCannotStart();
	void converterFailureIsShown_data();
	void converterFailureIsShown();
	void emptyFieldsStartNothing_data();
	void emptyFieldsStartNothing();
	void pathsReachTheProgramsUnchanged_data();
	void pathsReachTheProgramsUnchanged();
	void exitDeletesTestBglButTheCloseBoxDoesNot_data();
	void exitDeletesTestBglButTheCloseBoxDoesNot();
	void exitLetsARunningConverterFinish();
	void exitEndsARunningAssembler();
	void logWithoutEndIsReadUpToTheFieldsLength();
	void foldersNamedLikeTheBglAreNeverHandedOn_data();
	void foldersNamedLikeTheBglAreNeverHandedOn();
	void doubleClickOnConvertDoesNotCancel();
	void nothingOfTheRunIsLeft_data();
	void nothingOfTheRunIsLeft();
	void cancelLetsTheAssemblerTidyUp();
	void focusComesBackAfterTheRun_data();
	void focusComesBackAfterTheRun();
	void outputsTheRunWouldDestroy_data();
	void outputsTheRunWouldDestroy();
	void findsAWindowsAssemblerWhereNoNativeOne_data();
	void findsAWindowsAssemblerWhereNoNativeOne();
	void convertsWithAWindowsAssemblerThroughWine();
	void cancelEndsAWindowsAssemblerAndWhatWineStarted();
	void tellsWhyWineCannotRunA32BitAssembler();
	void the32BitHintIsForAnAssemblerThatNeverRan_data();
	void the32BitHintIsForAnAssemblerThatNeverRan();
	void exitShowsAFailingConverterBeforeClosing();
	void aSecondWindowInTheFolderIsRefused();
	void windowAndConvertWithoutOneTakeTurns();
};

void Sequence_Test::convertsWithTheStandInAssembler()
{
	Window_Harness h;
	h.Provide("Scasm", SCASM_PATH);
	QVERIFY(QFile::copy(EXAMPLES_DIR "/sample.asm", h.Work_File("sample.asm")));

	h.Convert("sample.asm", "sample.mdl");
	WAIT_VERIFY(QFile::exists(h.Work_File("sample.mdl")) && h.Idle());
	QVERIFY2(Window_Harness::errors.empty(),
		 qPrintable(Window_Harness::errors.empty() ? "" : Window_Harness::errors[0].text));
	QCOMPARE(h.form().Edit3->text(), "Scasm stand-in: 12 bytes assembled, no errors");
	QByteArray mdl = h.Read_Work_File("sample.mdl");
	QCOMPARE(mdl.size(), QFile(TEMPLATE_PATH).size());
	QByteArray bgl = h.Read_Work_File("test.bgl");
	QCOMPARE(mdl.mid(4884, 12), bgl.mid(258, 12));
}

void Sequence_Test::waitsForClosedFilesWhileTheWindowAnswers()
{
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_late"));

	h.Convert("src.asm", "out.mdl");
	QCOMPARE(h.form().Button1->text(), "&Cancel");
	QCOMPARE(h.form().cursor().shape(), Qt::BusyCursor);
	// The event loop keeps running while the assembler writes.
	bool ticked = false;
	QTimer::singleShot(50, [&] { ticked = true; });
	WAIT_VERIFY(ticked);
	// Typing goes on too; the converter takes the output path as it is
	// once the assembler is done.
	QTest::keyClicks(h.form().Edit2, "x");
	QCOMPARE(h.form().Edit2->text(), "out.mdlx");
	QVERIFY(!QFile::exists(h.Work_File("out.mdlx")));

	WAIT_VERIFY(QFile::exists(h.Work_File("out.mdlx")) && h.Idle());
	QVERIFY(Window_Harness::errors.empty());
	QCOMPARE(h.form().cursor().shape(), Qt::ArrowCursor);
	// Both files were read only once closed: the whole log line, a whole BGL.
	QCOMPARE(h.form().Edit3->text(), "Fake Scasm: 4 bytes, no errors");
	QCOMPARE(h.Read_Work_File("out.mdlx").mid(4884, 4), QByteArray("\x01\x02\x03\x04"));
}

void Sequence_Test::statusLineIsTheLogsFirstLine_data()
{
	QTest::addColumn<QByteArray>("log");
	QTest::addColumn<QString>("status");
	// The log's first lines, over the status line.
	QTest::addColumn<QString>("tip");

	const QString cut = QString(159, 'x') + QChar(0x2026);
	QTest::newRow("carriage return ends it") << QByteArray("ok\r\nnext\r\n") << "ok" << "ok\nnext";
	QTest::newRow("line feed is kept") << QByteArray("a\nb\rc") << "a\nb" << "a\nb\nc";
	QTest::newRow("end of file ends it") << QByteArray("no line end") << "no line end"
					     << "no line end";
	QTest::newRow("ctrl-z ends it") << QByteArray("ab\x1a" "cd\r") << "ab" << "ab";
	QTest::newRow("empty log") << QByteArray() << "" << "";
	QTest::newRow("zero byte cuts the display") << QByteArray("ab\0cd\r", 6) << "ab" << "ab";
	// Shown rather than obeyed: a control, and a format character that
	// would reorder or break the line.
	QTest::newRow("controls are shown") << QByteArray("\x1b[2Jtitle\x07\r\nsecond \xc2\x9b\r\n")
					    << "^[[2Jtitle^G" << "^[[2Jtitle^G\nsecond M-^[";
	QTest::newRow("format characters are shown")
		<< QByteArray("open \u202egpj.exe\u2028next\r\nsecond \u2067x\u2069\u200d\r\n")
		<< "open <U+202E>gpj.exe<U+2028>next"
		<< "open <U+202E>gpj.exe<U+2028>next\nsecond <U+2067>x<U+2069><U+200D>";
	QTest::newRow("long line") << QByteArray(5000, 'x') + "\r" << QString(5000, 'x') << cut;
	QTest::newRow("longer than the field holds")
		<< QByteArray(40000, 'x') + "\r" << QString(32767, 'x') << cut;
}

void Sequence_Test::statusLineIsTheLogsFirstLine()
{
	QFETCH(QByteArray, log);
	QFETCH(QString, status);
	QFETCH(QString, tip);
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_late"));
	h.Write_Work_File("fake-log", log);
	h.form().Edit3->setText("earlier status");
	h.form().Edit3->setToolTip("earlier tip");

	h.Convert("src.asm", "out.mdl");
	WAIT_VERIFY(QFile::exists(h.Work_File("out.mdl")) && h.Idle());
	VERIFY_STATUS_SHOWN(h.form().Edit3, status);
	QCOMPARE(Tip_As_Shown(h.form().Edit3->toolTip()), tip);
	// Its beginning in view, which says what went wrong.
	QCOMPARE(h.form().Edit3->cursorPosition(), 0);
	// With the focus, all of it can be read on.
	h.form().Edit3->setFocus();
	QVERIFY(h.form().Edit3->hasFocus());
	QCOMPARE(h.form().Edit3->text(), status);
	QCOMPARE(h.form().Edit3->cursorPosition(), 0);
}

// An earlier run's log says nothing of the next run: the status line and its
// tip start empty.
void Sequence_Test::theNextRunStartsWithoutTheTip()
{
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_late"));
	h.Write_Work_File("fake-log", "first\r\nsecond\r\n");
	h.Convert("src.asm", "out.mdl");
	WAIT_VERIFY(QFile::exists(h.Work_File("out.mdl")) && h.Idle());
	QCOMPARE(Tip_As_Shown(h.form().Edit3->toolTip()), "first\nsecond");

	h.Provide("Scasm", Fake("scasm_silent"));
	h.Convert("src.asm", "out.mdl");
	WAIT_VERIFY(!Window_Harness::errors.empty() && h.Idle());
	QCOMPARE(h.form().Edit3->text(), QString());
	QCOMPARE(h.form().Edit3->toolTip(), QString());
}

// Markup in what others write is shown as it stands, in the status line,
// its tip and the box, lines kept; nothing it names is fetched, so a
// picture that is a FIFO cannot hold up the window.
void Sequence_Test::markupFromOutsideIsShownAsText_data()
{
	QTest::addColumn<QString>("scasm");
	QTest::addColumn<QString>("file"); // what the fake writes out
	QTest::addColumn<bool>("logged");
	QTest::addColumn<QString>("message"); // %1: the words it names

	QTest::newRow("log line") << Fake("scasm_log_only") << "fake-log" << true
		<< Expected(expected::Box({expected::No_Bgl("%1"), expected::Exit_Status(1)}));
	QTest::newRow("assembler output") << Fake("fails_saying") << "fake-output" << false
		<< Expected(expected::Box(
		       {expected::kNoLog, expected::Exit_Status_Then(3), "%1."}));
}

void Sequence_Test::markupFromOutsideIsShownAsText()
{
	QFETCH(QString, scasm);
	QFETCH(QString, file);
	QFETCH(bool, logged);
	QFETCH(QString, message);
	Window_Harness h;
	Watched_Fifo fifo(h.Work_File("picture"));
	QVERIFY(fifo.Ready());
	const QString first = "Error in line 1 <img src=\"" + h.Work_File("picture") +
			      "\"> <b>x</b> &amp;";
	const QString lines = first + "\n  second <i>line</i>\n\nfourth";
	h.Provide("Scasm", scasm);
	h.Write_Work_File(file, (first + "\r\n  second <i>line</i>\r\n\r\nfourth\r\n").toUtf8());

	h.Convert("src.asm", "out.mdl");
	WAIT_VERIFY(!Window_Harness::errors.empty() && h.Idle());
	const QString text = Window_Harness::errors[0].text;
	if (logged) {
		VERIFY_STATUS_SHOWN(h.form().Edit3, first);
		QCOMPARE(Tip_As_Shown(h.form().Edit3->toolTip()), lines);
		QCOMPARE(text, message.arg(first));
	} else {
		QCOMPARE(text, message.arg(lines));
	}

	// As the user sees them: the tip over the status line, and the box.
	QToolTip::showText(h.form().Edit3->mapToGlobal(QPoint(1, 1)), h.form().Edit3->toolTip(),
			   h.form().Edit3);
	QToolTip::hideText();
	auto [boxed, format] = Show_Real_Box(text);
	QCOMPARE(format, Qt::PlainText);
	QCOMPARE(boxed, text);
	QVERIFY2(!fifo.Opened(), "the window opened the picture its text named");
}

void Sequence_Test::assemblerThatEndsWithoutItsFiles_data()
{
	QTest::addColumn<QString>("fake");
	QTest::addColumn<QString>("message");
	QTest::addColumn<QString>("status");
	// What an earlier run left behind: a file, or a folder.
	QTest::addColumn<QString>("leftover");
	QTest::addColumn<bool>("leftover_is_folder");
	// The log the fake writes, where it takes one.
	QTest::addColumn<QByteArray>("log");

	const QString log_line = "Fake Scasm: cannot open the source";
	const QString no_bgl = Expected(
	    expected::Box({expected::No_Bgl(log_line.toStdString()), expected::Exit_Status(1)}));
	// The status field is cleared at Convert, so an earlier run's status
	// never stands beside this run's failure.
	const QString no_log =
	    Expected(expected::Box({expected::kNoLog, expected::Exit_Status(1)}));
	QTest::newRow("writes nothing") << Fake("scasm_silent") << no_log << "" << "" << false
					<< QByteArray();
	QTest::newRow("says why it wrote nothing") << Fake("scasm_talk")
		<< Expected(expected::Box({expected::kNoLog, expected::Exit_Status_Then(3),
					   "Fake Scasm: line 1", "Fake Scasm: line 2",
					   "Fake Scasm: line 3."}))
		<< "" << "" << false << QByteArray();
	QTest::newRow("writes no BGL") << Fake("scasm_log_only") << no_bgl << log_line
		<< "" << false << QByteArray();
	QTest::newRow("writes no BGL, and an empty first line") << Fake("scasm_log_only")
		<< Expected(expected::Box({expected::No_Bgl(), expected::Exit_Status(1)})) << "" << ""
		<< false << QByteArray("\r\nsecond line\r\n");
	const QString shown_line = "open <U+202E>gpj.exe <U+FEFF>";
	QTest::newRow("writes no BGL, format characters in its log") << Fake("scasm_log_only")
		<< Expected(expected::Box({expected::No_Bgl(shown_line.toStdString()),
					   expected::Exit_Status(1)}))
		<< shown_line << "" << false << QByteArray("open \u202egpj.exe \ufeff\r\n");
	QTest::newRow("leaves the BGL read-only") << Fake("scasm_read_only")
		<< Expected(expected::Box({expected::kBglReadOnly, expected::Exit_Status(0)}))
		<< "Fake Scasm: done" << "" << false << QByteArray();
	QTest::newRow("log cannot be read") << Fake("scasm_log_folder")
		<< Expected(expected::Log_Is_A_Folder()) << "" << "" << false << QByteArray();
	QTest::newRow("a stale log is deleted first") << Fake("scasm_silent") << no_log << ""
		<< "SCAERROR.LOG" << false << QByteArray();
	QTest::newRow("a stale BGL is deleted first") << Fake("scasm_log_only") << no_bgl << log_line
		<< "tEST.bGL" << false << QByteArray();
	QTest::newRow("a folder named like the BGL is no BGL") << Fake("scasm_log_only") << no_bgl
		<< log_line << "TEST.BGL" << true << QByteArray();
}

void Sequence_Test::assemblerThatEndsWithoutItsFiles()
{
	QFETCH(QString, fake);
	QFETCH(QString, message);
	QFETCH(QString, status);
	QFETCH(QString, leftover);
	QFETCH(bool, leftover_is_folder);
	QFETCH(QByteArray, log);
	Window_Harness h;
	h.Provide("Scasm", fake);
	h.form().Edit3->setText("earlier status");
	if (leftover_is_folder)
		QVERIFY(QDir().mkdir(h.Work_File(leftover)));
	else if (!leftover.isEmpty())
		h.Write_Work_File(leftover, QByteArray::fromStdString(fake::Bgl_With("stale\r\n")));
	if (!log.isEmpty())
		h.Write_Work_File("fake-log", log);

	h.Convert("src.asm", "out.mdl");
	WAIT_COMPARE(Window_Harness::errors.size(), size_t(1));
	QCOMPARE(Window_Harness::errors[0].text, message);
	QCOMPARE(Window_Harness::errors[0].title, Title());
	QCOMPARE(h.form().Edit3->text(), status);
	QVERIFY(h.Idle());
	// Decided with the failure: a converter started then would be watched
	// until its end was heard of, and by then it would have written the
	// MDL or failed in a box of its own.
	QVERIFY2(!h.Watches_A_Child(), "the converter was started");
	QVERIFY2(!QFile::exists(h.Work_File("out.mdl")), "the converter was started");
}

void Sequence_Test::cancelEndsTheAssembler()
{
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_hang"));

	h.Convert("src.asm", "out.mdl");
	WAIT_VERIFY(h.Last_Fake_Runs());
	QCOMPARE(h.form().Button1->text(), "&Cancel");
	h.Wait_Past_Double_Click();
	QTest::mouseClick(h.form().Button1, Qt::LeftButton);

	QVERIFY(h.Idle());
	WAIT_VERIFY(h.Fakes_Gone());
	QVERIFY(Window_Harness::errors.empty());
	// And the window takes a new run.
	h.Provide("Scasm", Fake("scasm_late"));
	h.Convert("src.asm", "out.mdl");
	WAIT_VERIFY(QFile::exists(h.Work_File("out.mdl")) && h.Idle());
}

void Sequence_Test::programsThatCannotStart_data()
{
	QTest::addColumn<QString>("scasm");
	QTest::addColumn<QString>("corvane");
	QTest::addColumn<QString>("message");

	const QString no_scasm = Expected(expected::Scasm_Not_Found("{own folder}"));
	QTest::newRow("no assembler") << "" << CORVANE_PATH << no_scasm;
	QTest::newRow("assembler not executable") << EXAMPLES_DIR "/sample.asm" << CORVANE_PATH
						  << no_scasm;
	QTest::newRow("no converter") << Fake("scasm_late") << ""
				      << Expected(expected::Not_Found("Corvane"));
}

void Sequence_Test::programsThatCannotStart()
{
	QFETCH(QString, scasm);
	QFETCH(QString, corvane);
	QFETCH(QString, message);
	Window_Harness h;
	h.Provide("Scasm", scasm);
	h.Provide("Corvane", corvane);

	h.Convert("src.asm", "out.mdl");
	WAIT_COMPARE(Window_Harness::errors.size(), size_t(1));
	QVERIFY2(Box_Reads(Window_Harness::errors[0].text, message),
		 qPrintable(Window_Harness::errors[0].text));
	QCOMPARE(Window_Harness::errors[0].title, Title());
	QVERIFY(h.Idle());
}

void Sequence_Test::converterFailureIsShown_data()
{
	QTest::addColumn<QString>("corvane");
	QTest::addColumn<QString>("output");
	QTest::addColumn<QString>("message");

	QTest::newRow("its message") << CORVANE_PATH << "missing/out.mdl"
		<< Expected(expected::Cannot_Be_Written("missing/out.mdl", expected::No_Such_Folder()));
	// Ten lines of 160 characters, each cut, and a line to say more
	// was cut; the full stop as for any message ending past '.'.
	QString line = QString(159, 'x') + QChar(0x2026);
	QString shown;
	for (int i = 0; i < 10; i++)
		shown += line + "\n";
	QTest::newRow("megabytes of output") << Fake("corvane_chatty") << "out.mdl"
					     << shown + QChar(0x2026) + ".";
}

void Sequence_Test::converterFailureIsShown()
{
	QFETCH(QString, corvane);
	QFETCH(QString, output);
	QFETCH(QString, message);
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_late"));
	h.Provide("Corvane", corvane);

	h.Convert("src.asm", output);
	WAIT_COMPARE(Window_Harness::errors.size(), size_t(1));
	QCOMPARE(Window_Harness::errors[0].text, message);
	QVERIFY(h.Idle());
}

void Sequence_Test::emptyFieldsStartNothing_data()
{
	QTest::addColumn<QString>("source");
	QTest::addColumn<QString>("output");
	QTest::addColumn<bool>("by_keyboard");
	QTest::addColumn<QString>("message");

	const QString no_source = expected::kNoSource;
	QTest::newRow("no source") << "" << "out.mdl" << false << no_source;
	QTest::newRow("no output") << "src.asm" << "" << false << QString(expected::kNoOutput);
	QTest::newRow("nothing, by Alt+C") << "" << "" << true << no_source;
}

void Sequence_Test::emptyFieldsStartNothing()
{
	QFETCH(QString, source);
	QFETCH(QString, output);
	QFETCH(bool, by_keyboard);
	QFETCH(QString, message);
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_late"));
	h.Write_Work_File("Test.bgl", "earlier");

	if (by_keyboard) {
		// The button's mnemonic clicks it after a short press animation.
		QTest::keyClick(&h.form(), Qt::Key_C, Qt::AltModifier);
	} else {
		h.Convert(source, output);
	}
	WAIT_COMPARE(Window_Harness::errors.size(), size_t(1));
	QCOMPARE(Window_Harness::errors[0].text, message);
	QVERIFY(h.Idle());
	// Refused before anything was deleted or started: an assembler
	// started would be watched still.
	QCOMPARE(h.Read_Work_File("Test.bgl"), QByteArray("earlier"));
	QVERIFY2(!h.Watches_A_Child(), "the assembler was started");
	QVERIFY2(!QFile::exists(h.Work_File("fake-args")), "the assembler was started");
}

void Sequence_Test::pathsReachTheProgramsUnchanged_data()
{
	QTest::addColumn<QString>("source");
	QTest::addColumn<QString>("output");

	QTest::newRow("blanks") << "my source file.asm" << "my output file.mdl";
	QTest::newRow("shell characters")
		<< "a;b|c&d $(touch pwned) `touch pwned` 'q' \"qq\" \\ *.asm"
		<< "o;p $(touch pwned) 'x' \"y\" >z <w.mdl";
	QTest::newRow("over 80 characters")
		<< QString(150, 's') + ".asm" << QString(200, 'o') + ".mdl";
	QTest::newRow("leading and trailing blanks") << "  src.asm " << " out.mdl  ";
}

void Sequence_Test::pathsReachTheProgramsUnchanged()
{
	QFETCH(QString, source);
	QFETCH(QString, output);
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_late"));

	h.Convert(source, output);
	WAIT_VERIFY(QFile::exists(h.Work_File(output)) && h.Idle());
	QVERIFY(Window_Harness::errors.empty());
	QCOMPARE(h.Fake_Arguments(), QStringList({source, "test.bgl", "-l"}));
	QVERIFY2(!QFile::exists(h.Work_File("pwned")), "a shell ran the command");
}

void Sequence_Test::exitDeletesTestBglButTheCloseBoxDoesNot_data()
{
	QTest::addColumn<bool>("by_exit");
	QTest::addColumn<bool>("by_keyboard");

	QTest::newRow("Exit button") << true << false;
	QTest::newRow("Alt+E") << true << true;
	QTest::newRow("close box") << false << false;
}

void Sequence_Test::exitDeletesTestBglButTheCloseBoxDoesNot()
{
	QFETCH(bool, by_exit);
	QFETCH(bool, by_keyboard);
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_late"));
	h.Convert("src.asm", "out.mdl");
	WAIT_VERIFY(QFile::exists(h.Work_File("out.mdl")) && h.Idle());
	QVERIFY(QFile::exists(h.Work_File("test.bgl")));

	if (by_keyboard)
		QTest::keyClick(&h.form(), Qt::Key_E, Qt::AltModifier);
	else if (by_exit)
		QTest::mouseClick(h.form().Button2, Qt::LeftButton);
	else
		h.form().close();
	WAIT_VERIFY(!h.form().isVisible());
	QCOMPARE(QFile::exists(h.Work_File("test.bgl")), !by_exit);
	// Nor when the program then ends.
	h.Destroy_Form();
	QCOMPARE(QFile::exists(h.Work_File("test.bgl")), !by_exit);
	QVERIFY(QFile::exists(h.Work_File("Scaerror.log")));
}

void Sequence_Test::exitLetsARunningConverterFinish()
{
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_late"));
	h.Provide("Corvane", Fake("corvane_slow"));
	h.Convert("src.asm", "out.mdl");
	WAIT_VERIFY(!h.form().Button1->isEnabled());

	// Convert cannot start another run while this one is under way.
	QTest::mouseClick(h.form().Button2, Qt::LeftButton);
	QVERIFY(h.form().isVisible());
	WAIT_VERIFY(!h.form().isVisible());
	QCOMPARE(h.Read_Work_File("out.mdl"), QByteArray("converted"));
	QVERIFY(!QFile::exists(h.Work_File("test.bgl")));
	QVERIFY(Window_Harness::errors.empty());
}

void Sequence_Test::exitEndsARunningAssembler()
{
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_hang"));
	h.Write_Work_File("TEST.BGL", "left over");
	h.Convert("src.asm", "out.mdl");
	WAIT_VERIFY(h.Last_Fake_Runs());
	h.Write_Work_File("test.bgl", "half written");

	QTest::mouseClick(h.form().Button2, Qt::LeftButton);
	WAIT_VERIFY(!h.form().isVisible());
	WAIT_VERIFY(h.Fakes_Gone());
	QVERIFY(!QFile::exists(h.Work_File("test.bgl")));
	QVERIFY(Window_Harness::errors.empty());
}

void Sequence_Test::logWithoutEndIsReadUpToTheFieldsLength()
{
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_zero_log"));

	h.Convert("src.asm", "out.mdl");
	WAIT_VERIFY(QFile::exists(h.Work_File("out.mdl")) && h.Idle());
	QVERIFY(Window_Harness::errors.empty());
	// Zero bytes all the way: the field shows none of them.
	QCOMPARE(h.form().Edit3->text(), "");
}

void Sequence_Test::foldersNamedLikeTheBglAreNeverHandedOn_data()
{
	QTest::addColumn<QStringList>("folders");

	QTest::newRow("Test.bgl") << QStringList{"Test.bgl"};
	QTest::newRow("TEST.BGL") << QStringList{"TEST.BGL"};
	QTest::newRow("several") << QStringList{"Test.bgl", "TEST.BGL", "tEsT.bGl"};
}

void Sequence_Test::foldersNamedLikeTheBglAreNeverHandedOn()
{
	QFETCH(QStringList, folders);
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_late"));
	for (const QString &folder : folders)
		QVERIFY(QDir().mkdir(h.Work_File(folder)));

	h.Convert("src.asm", "out.mdl");
	WAIT_VERIFY(QFile::exists(h.Work_File("out.mdl")) && h.Idle());
	QVERIFY2(Window_Harness::errors.empty(),
		 qPrintable(Window_Harness::errors.empty() ? "" : Window_Harness::errors[0].text));
	QCOMPARE(h.Read_Work_File("out.mdl").mid(4884, 4), QByteArray("\x01\x02\x03\x04"));
}

void Sequence_Test::doubleClickOnConvertDoesNotCancel()
{
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_late"));
	h.form().Edit1->setText("src.asm");
	h.form().Edit2->setText("out.mdl");

	// The second click of a double click.
	QTest::mouseClick(h.form().Button1, Qt::LeftButton);
	QTest::mouseClick(h.form().Button1, Qt::LeftButton);
	QCOMPARE(h.form().Button1->text(), "&Cancel");
	WAIT_VERIFY(QFile::exists(h.Work_File("out.mdl")) && h.Idle());
	QVERIFY(Window_Harness::errors.empty());
}

enum class Ending { cancel, exit, close_box, program_end, next_convert };

void Sequence_Test::nothingOfTheRunIsLeft_data()
{
	QTest::addColumn<QString>("fake");
	QTest::addColumn<int>("processes"); // how many the fake starts
	QTest::addColumn<int>("ending");

	// A wrapper still waiting on its worker, which shrugs off SIGTERM.
	QString wrapper = Fake("scasm_wrapper");
	QTest::newRow("worker, Cancel") << wrapper << 2 << int(Ending::cancel);
	QTest::newRow("worker, Exit") << wrapper << 2 << int(Ending::exit);
	QTest::newRow("worker, close box") << wrapper << 2 << int(Ending::close_box);
	QTest::newRow("worker, program end") << wrapper << 2 << int(Ending::program_end);
	// An assembler that released its files and never ended, while the
	// run went on.
	QString linger = Fake("scasm_linger");
	QTest::newRow("lingering, Exit") << linger << 1 << int(Ending::exit);
	QTest::newRow("lingering, close box") << linger << 1 << int(Ending::close_box);
	QTest::newRow("lingering, program end") << linger << 1 << int(Ending::program_end);
	QTest::newRow("lingering, next Convert") << linger << 1 << int(Ending::next_convert);
}

void Sequence_Test::nothingOfTheRunIsLeft()
{
	QFETCH(QString, fake);
	QFETCH(int, processes);
	QFETCH(int, ending);
	Window_Harness h;
	h.Provide("Scasm", fake);
	h.Convert("src.asm", "out.mdl");
	WAIT_COMPARE(h.Fake_Processes(), processes);
	if (fake.endsWith("linger"))
		WAIT_VERIFY(QFile::exists(h.Work_File("out.mdl")) && h.Idle());
	h.Wait_Past_Double_Click();

	switch (Ending(ending)) {
	case Ending::cancel:
		QTest::mouseClick(h.form().Button1, Qt::LeftButton);
		QVERIFY(h.Idle());
		break;
	case Ending::exit:
		QTest::mouseClick(h.form().Button2, Qt::LeftButton);
		WAIT_VERIFY(!h.form().isVisible());
		break;
	case Ending::close_box:
		h.form().close();
		break;
	case Ending::program_end:
		h.form().close();
		h.Destroy_Form();
		break;
	case Ending::next_convert:
		h.Provide("Scasm", Fake("scasm_late"));
		QVERIFY(QFile::remove(h.Work_File("out.mdl")));
		h.Convert("src.asm", "out.mdl");
		WAIT_VERIFY(QFile::exists(h.Work_File("out.mdl")) && h.Idle());
		break;
	}
	WAIT_VERIFY(h.Fakes_Gone());
	// Nor anything else that could still write there: whatever of the run
	// is left works in its folder, in the assembler's group or not.
	QVERIFY2(h.Processes_In_Work_Folder().empty(), "a process of the run is left");
	QVERIFY(Window_Harness::errors.empty());
}

void Sequence_Test::cancelLetsTheAssemblerTidyUp()
{
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_tidy"));
	h.Convert("src.asm", "out.mdl");
	WAIT_COMPARE(h.Fake_Processes(), 1);
	h.Wait_Past_Double_Click();

	QTest::mouseClick(h.form().Button1, Qt::LeftButton);
	WAIT_VERIFY(h.Fakes_Gone());
	QVERIFY2(QFile::exists(h.Work_File("tidied")), "asked to end with SIGKILL at once");
}

void Sequence_Test::focusComesBackAfterTheRun_data()
{
	QTest::addColumn<bool>("moved_meanwhile");

	QTest::newRow("Space twice converts twice") << false;
	QTest::newRow("focus moved on purpose stays") << true;
}

void Sequence_Test::focusComesBackAfterTheRun()
{
	QFETCH(bool, moved_meanwhile);
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_late"));
	QVERIFY(QTest::qWaitForWindowActive(&h.form()));
	h.form().Edit1->setText("src.asm");
	h.form().Edit2->setText("out.mdl");
	h.form().Button1->setFocus();

	QTest::keyClick(h.form().Button1, Qt::Key_Space);
	QCOMPARE(h.form().Button1->text(), "&Cancel");
	if (moved_meanwhile)
		h.form().Edit2->setFocus();
	WAIT_VERIFY(QFile::exists(h.Work_File("out.mdl")) && h.Idle());
	QVERIFY(Window_Harness::errors.empty());
	QWidget *expected = moved_meanwhile ? static_cast<QWidget *>(h.form().Edit2)
					    : h.form().Button1;
	QCOMPARE(QApplication::focusWidget(), expected);
	QVERIFY(h.form().isVisible());
}

void Sequence_Test::outputsTheRunWouldDestroy_data()
{
	QTest::addColumn<QString>("output");
	QTest::addColumn<QString>("message");

	const QString source = Expected(expected::Output_Other_Than_The_Source());
	const QString other = Expected(expected::Output_Other_Than("%1"));
	QTest::newRow("the source") << "src.asm" << source;
	QTest::newRow("the source in another case") << "SRC.Asm" << source;
	QTest::newRow("the source by another way") << "./sub/../src.asm" << source;
	QTest::newRow("a link to the source") << "link-to-src" << source;
	QTest::newRow("the template") << "Data.dat" << other.arg("Data.dat");
	QTest::newRow("the template in another case") << "DATA.DAT" << other.arg("Data.dat");
	QTest::newRow("the BGL") << "test.bgl" << other.arg("Test.bgl");
	QTest::newRow("the BGL, not there yet") << "TEST.BGL" << other.arg("Test.bgl");
	QTest::newRow("the log") << "scaerror.log" << other.arg("Scaerror.log");
	QTest::newRow("a dangling link to the log") << "link-to-log" << other.arg("Scaerror.log");
}

void Sequence_Test::outputsTheRunWouldDestroy()
{
	QFETCH(QString, output);
	QFETCH(QString, message);
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_late"));
	h.Write_Work_File("src.asm", "01 02\n");
	h.Write_Work_File("test.bgl", "earlier");
	QVERIFY(QDir().mkdir(h.Work_File("sub")));
	QVERIFY(QFile::link("src.asm", h.Work_File("link-to-src")));
	QVERIFY(QFile::link("Scaerror.log", h.Work_File("link-to-log")));
	QByteArray template_bytes = h.Read_Work_File("Data.dat");

	h.Convert("src.asm", output);
	WAIT_COMPARE(Window_Harness::errors.size(), size_t(1));
	QCOMPARE(Window_Harness::errors[0].text, message);
	QVERIFY(h.Idle());
	// Refused before anything was deleted or started: an assembler
	// started would be watched still.
	QVERIFY2(!h.Watches_A_Child(), "the assembler was started");
	QVERIFY2(!QFile::exists(h.Work_File("fake-args")), "the assembler was started");
	QCOMPARE(h.Read_Work_File("test.bgl"), QByteArray("earlier"));
	QCOMPARE(h.Read_Work_File("src.asm"), QByteArray("01 02\n"));
	QCOMPARE(h.Read_Work_File("Data.dat"), template_bytes);
}

void Sequence_Test::findsAWindowsAssemblerWhereNoNativeOne_data()
{
	QTest::addColumn<QString>("native");  // put in place as Scasm, if given
	QTest::addColumn<QString>("windows"); // the name a Windows assembler has
	QTest::addColumn<bool>("windows_is_folder");
	QTest::addColumn<bool>("with_wine");
	QTest::addColumn<bool>("through_wine");
	QTest::addColumn<QString>("message"); // %1: where the Windows one is

	const QString none = Expected(expected::Scasm_Not_Found("{own folder}"));
	const QString no_wine = Expected(expected::Needs_Wine("%1"));
	QTest::newRow("Scasm.exe") << "" << "Scasm.exe" << false << true << true << "";
	QTest::newRow("in another case") << "" << "SCASM.EXE" << false << true << true << "";
	QTest::newRow("a native Scasm comes first") << Fake("scasm_late") << "Scasm.exe" << false
						    << true << false << "";
	QTest::newRow("no wine") << "" << "scasm.EXE" << false << false << false << no_wine;
	QTest::newRow("a folder of that name is no assembler") << "" << "SCASM.EXE" << true << true
							       << false << none;
}

void Sequence_Test::findsAWindowsAssemblerWhereNoNativeOne()
{
	QFETCH(QString, native);
	QFETCH(QString, windows);
	QFETCH(bool, windows_is_folder);
	QFETCH(bool, with_wine);
	QFETCH(bool, through_wine);
	QFETCH(QString, message);
	Window_Harness h;
	h.Provide("Scasm", native);
	// Wine needs no execute bit, and this wine no Windows program at all.
	if (windows_is_folder)
		QVERIFY(QDir().mkdir(h.Program_File(windows)));
	else
		h.Provide(windows, EXAMPLES_DIR "/sample.asm");
	h.Provide("wine", with_wine ? Fake("wine_late") : "");

	h.Convert("src.asm", "out.mdl");
	if (!message.isEmpty()) {
		WAIT_COMPARE(Window_Harness::errors.size(), size_t(1));
		QVERIFY2(Box_Reads(Window_Harness::errors[0].text,
				   QString(message).replace("%1", h.Program_File(windows))),
			 qPrintable(Window_Harness::errors[0].text));
		QVERIFY(h.Idle());
		QVERIFY2(!QFile::exists(h.Work_File("fake-args")), "something was started");
		return;
	}
	WAIT_VERIFY(QFile::exists(h.Work_File("out.mdl")) && h.Idle());
	QVERIFY(Window_Harness::errors.empty());
	QStringList args = {"src.asm", "test.bgl", "-l"};
	if (through_wine)
		args.prepend(h.Program_File(windows));
	QCOMPARE(h.Fake_Arguments(), args);
}

// A first run under Wine makes the Windows build's prefix, which takes a
// while on a busy machine.
constexpr int kWineWaitMs = 90000;

#define SKIP_WITHOUT_WINE()                                                        \
	do {                                                                       \
		if (*WINE_SKIP_REASON)                                             \
			QSKIP(WINE_SKIP_REASON);                                   \
	} while (false)

void Sequence_Test::convertsWithAWindowsAssemblerThroughWine()
{
	SKIP_WITHOUT_WINE();
	QVERIFY2(QFile::exists(WINDOWS_SCASM_PATH), "no " WINDOWS_SCASM_PATH ": make windows first");
	Window_Harness h;
	h.Provide("SCASM.EXE", WINDOWS_SCASM_PATH);
	h.Provide("wine", WINE_WRAPPER_PATH);
	QVERIFY(QFile::copy(EXAMPLES_DIR "/sample.asm", h.Work_File("sample.asm")));

	h.Convert("sample.asm", "sample.mdl");
	WAIT_VERIFY_FOR(QFile::exists(h.Work_File("sample.mdl")) || !Window_Harness::errors.empty(),
			kWineWaitMs);
	QVERIFY2(Window_Harness::errors.empty(),
		 qPrintable(Window_Harness::errors.empty() ? "" : Window_Harness::errors[0].text));
	WAIT_VERIFY(h.Idle());
	QCOMPARE(h.Fake_Arguments(),
		 QStringList({h.Program_File("SCASM.EXE"), "sample.asm", "test.bgl", "-l"}));
	// Both files were read only once Wine had closed them: the log's whole
	// first line, the whole BGL.
	QByteArray log = h.Read_Work_File("Scaerror.log");
	QCOMPARE(h.form().Edit3->text(), QString::fromLatin1(log.left(log.indexOf('\r'))));
	QByteArray bgl = h.Read_Work_File("test.bgl");
	QVERIFY(bgl.size() > 274);
	QCOMPARE(h.Read_Work_File("sample.mdl").mid(4884, bgl.size() - 274),
		 bgl.mid(258, bgl.size() - 274));
}

void Sequence_Test::cancelEndsAWindowsAssemblerAndWhatWineStarted()
{
	SKIP_WITHOUT_WINE();
	QVERIFY2(QFile::exists(WINDOWS_SCASM_WRAPPER_PATH),
		 "no " WINDOWS_SCASM_WRAPPER_PATH ": make windows first");
	Window_Harness h;
	h.Provide("Scasm.exe", WINDOWS_SCASM_WRAPPER_PATH);
	h.Provide("wine", WINE_WRAPPER_PATH);
	h.Convert("src.asm", "out.mdl");
	WAIT_VERIFY_FOR(QFile::exists(h.Work_File("fake-worker-started")), kWineWaitMs);
	QVERIFY(!h.Processes_In_Work_Folder().empty());
	QCOMPARE(h.form().Button1->text(), "&Cancel");
	h.Wait_Past_Double_Click();

	QTest::mouseClick(h.form().Button1, Qt::LeftButton);
	QVERIFY(h.Idle());
	WAIT_VERIFY(h.Fakes_Gone());
	// Nor anything Wine started outside the group: whatever of the run
	// could still write works in its folder, the worker too.
	WAIT_VERIFY(h.Processes_In_Work_Folder().empty());
	QVERIFY(Window_Harness::errors.empty());
}

// Debian's wine runs 32-bit programs only with wine32:i386, which these
// machines never have (their kernel runs no 32-bit program at all): without
// it, the assembler never starts, and the box says why and what to do,
// with Wine's own words.
void Sequence_Test::tellsWhyWineCannotRunA32BitAssembler()
{
	SKIP_WITHOUT_WINE();
	if (*NO_32BIT_SKIP_REASON)
		QSKIP(NO_32BIT_SKIP_REASON);
	Window_Harness h;
	h.Provide("Scasm.exe", WINDOWS_32BIT_SCASM_PATH);
	h.Provide("wine", WINE_WRAPPER_PATH);
	// Wine as a user has it, saying what goes wrong; the tests keep it
	// quiet otherwise.
	QByteArray debug = qgetenv("WINEDEBUG");
	qputenv("WINEDEBUG", "fixme-all");

	h.Convert("src.asm", "out.mdl");
	WAIT_VERIFY_FOR(!Window_Harness::errors.empty(), kWineWaitMs);
	if (debug.isNull())
		qunsetenv("WINEDEBUG");
	else
		qputenv("WINEDEBUG", debug);
	QStringList lines = Window_Harness::errors[0].text.split('\n');
	QVERIFY2(lines.size() > 4, qPrintable(Window_Harness::errors[0].text));
	QCOMPARE(lines[0], expected::kNoLog);
	QCOMPARE(lines[1],
		 Expected(expected::No_32_Bit_Wine(h.Program_File("Scasm.exe").toStdString())));
	QCOMPARE(lines[2], expected::kAdd_32_Bit_Wine);
	// It never ran: no exit status is given as if it had.
	QCOMPARE(lines[3], expected::kWineEndedThen);
	QVERIFY2(!Window_Harness::errors[0].text.contains("exit status"),
		 qPrintable(Window_Harness::errors[0].text));
	QVERIFY2(lines.mid(4).join('\n').contains("wine32"), qPrintable(lines.mid(4).join('\n')));
	QVERIFY(h.Idle());
}

// The hint about Wine's 32-bit part is for a 32-bit Windows assembler that
// left no log, the sign that it never ran; Wine is a stand-in here that
// does what the row says, the assembler a header that names its machine.
void Sequence_Test::the32BitHintIsForAnAssemblerThatNeverRan_data()
{
	QTest::addColumn<int>("machine");
	QTest::addColumn<QString>("wine");
	QTest::addColumn<QString>("message"); // %1: the assembler

	QTest::newRow("32-bit, no log")
		<< 0x014C << Fake("scasm_silent")
		<< Expected(expected::Box({expected::kNoLog, expected::No_32_Bit_Wine("%1"),
					   expected::kAdd_32_Bit_Wine + std::string(".")}));
	QTest::newRow("64-bit, no log")
		<< 0x8664 << Fake("scasm_silent")
		<< Expected(expected::Box({expected::kNoLog, expected::Exit_Status(1)}));
	QTest::newRow("32-bit, a log but no BGL")
		<< 0x014C << Fake("scasm_log_only")
		<< Expected(expected::Box({expected::No_Bgl("Fake Scasm: cannot open the source"),
					   expected::Exit_Status(1)}));
}

void Sequence_Test::the32BitHintIsForAnAssemblerThatNeverRan()
{
	QFETCH(int, machine);
	QFETCH(QString, wine);
	QFETCH(QString, message);
	Window_Harness h;
	QByteArray header(0x40, '\0');
	header[0] = 'M';
	header[1] = 'Z';
	header[0x3C] = 0x40;
	header += QByteArray("PE\0\0", 4);
	header += char(machine & 0xFF);
	header += char(machine >> 8);
	QFile program(h.Program_File("Scasm.exe"));
	QVERIFY(program.open(QIODevice::WriteOnly) && program.write(header) == header.size());
	program.close();
	h.Provide("wine", wine);

	h.Convert("src.asm", "out.mdl");
	WAIT_COMPARE(Window_Harness::errors.size(), size_t(1));
	QCOMPARE(Window_Harness::errors[0].text, message.arg(h.Program_File("Scasm.exe")));
	QVERIFY(h.Idle());
}

// The application object is ours, not QTEST_MAIN's: the error handling
// under test lives in it.
int main(int argc, char **argv)
{
	Pemberlin_Application app(argc, argv);
	app.setAttribute(Qt::AA_Use96Dpi, true);
	Sequence_Test test;
	return QTest::qExec(&test, argc, argv);
}

// Exit while the converter runs, and the converter then fails: the box
// comes up with the window still there, and the window goes once it is
// dismissed. The box runs an event loop of its own, as the real one does,
// in which the window's timers fire.
void Sequence_Test::exitShowsAFailingConverterBeforeClosing()
{
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_late"));
	h.Provide("Corvane", Fake("corvane_slow"));
	std::vector<bool> shown_over_the_window;
	TForm1 *form = &h.form();
	Pemberlin_Application::Set_Error_Box([&](const QString &, const QString &text) {
		Window_Harness::errors.push_back({QString(), text});
		QEventLoop box;
		QTimer::singleShot(200, &box, &QEventLoop::quit);
		box.exec();
		shown_over_the_window.push_back(form->isVisible());
	});
	h.Convert("src.asm", "no-such-folder/out.mdl");
	WAIT_VERIFY(!h.form().Button1->isEnabled());

	QTest::mouseClick(h.form().Button2, Qt::LeftButton);
	WAIT_VERIFY(!h.form().isVisible());
	QCOMPARE(Window_Harness::errors.size(), size_t(1));
	QCOMPARE(shown_over_the_window, std::vector<bool>{true});
}

// Two windows in one folder: the second is refused while the first's run
// holds it, and takes it once that run is over.
// Whether a run could take the working folder now.
bool Folder_Free()
{
	platform::Folder_Lock lock;
	return platform::Lock_Working_Folder(lock) == platform::Lock_Result::taken;
}

void Sequence_Test::aSecondWindowInTheFolderIsRefused()
{
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_picky"));
	h.Write_Work_File("sample.asm", "01\n");
	h.Convert("hang.asm", "first.mdl");
	WAIT_VERIFY(h.Last_Fake_Runs());
	h.Write_Work_File("test.bgl", "the first run's");

	TForm1 second;
	second.show();
	second.Edit1->setText("sample.asm");
	second.Edit2->setText("second.mdl");
	QTest::mouseClick(second.Button1, Qt::LeftButton);
	QCOMPARE(Window_Harness::errors.size(), size_t(1));
	QCOMPARE(Window_Harness::errors[0].text, Folder_Taken());
	QCOMPARE(second.Button1->text(), "&Convert");
	QCOMPARE(h.Read_Work_File("test.bgl"), QByteArray("the first run's"));

	h.Wait_Past_Double_Click();
	QTest::mouseClick(h.form().Button1, Qt::LeftButton);
	QVERIFY(h.Idle());
	// The cancelled assembler is given its grace, and may write until it
	// has ended: the folder is held until then, and refused meanwhile.
	QVERIFY(!Folder_Free());
	WAIT_VERIFY(Folder_Free());
	QTest::mouseClick(second.Button1, Qt::LeftButton);
	WAIT_VERIFY(QFile::exists(h.Work_File("second.mdl")) && second.Button1->isEnabled());
	QCOMPARE(Window_Harness::errors.size(), size_t(1));
}

// A window and Pemberlin --convert in one folder: whichever holds it, the
// other waits its turn (--convert) or is refused (the window), and the one
// that goes on converts its own source.
void Sequence_Test::windowAndConvertWithoutOneTakeTurns()
{
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_picky"));
	h.Write_Work_File("sample.asm", "01\n");
	// A copy, which looks for its programs beside itself: in the folder
	// of programs.
	QFile::remove(h.Program_File("Pemberlin"));
	QVERIFY(QFile::copy(PEMBERLIN_PATH, h.Program_File("Pemberlin")));

	// The window holds the folder: --convert waits, then converts.
	h.Convert("hang.asm", "window.mdl");
	WAIT_VERIFY(h.Last_Fake_Runs());
	QProcess without_window;
	without_window.start(h.Program_File("Pemberlin"), {"-c", "sample.asm", "cli.mdl"});
	QVERIFY(without_window.waitForStarted());
	QByteArray error;
	WAIT_VERIFY((error += without_window.readAllStandardError()).contains("waiting for it to end"));
	QVERIFY(!QFile::exists(h.Work_File("cli.mdl")));
	h.Wait_Past_Double_Click();
	QTest::mouseClick(h.form().Button1, Qt::LeftButton);
	WAIT_VERIFY(without_window.state() == QProcess::NotRunning);
	QCOMPARE(without_window.exitCode(), 0);
	QVERIFY(QFile::exists(h.Work_File("cli.mdl")));

	// --convert holds it: the window is refused, and starts nothing.
	QProcess holding;
	holding.start(h.Program_File("Pemberlin"), {"-c", "hang.asm", "cli2.mdl"});
	QVERIFY(holding.waitForStarted());
	int before = h.Fake_Processes();
	WAIT_VERIFY(h.Fake_Processes() == before + 1);
	h.Convert("sample.asm", "window.mdl");
	QCOMPARE(Window_Harness::errors.size(), size_t(1));
	QCOMPARE(Window_Harness::errors[0].text, Folder_Taken());
	QCOMPARE(h.Fake_Processes(), before + 1);
	holding.terminate();
	QVERIFY(holding.waitForFinished(kWaitMs));
	QVERIFY(!QFile::exists(h.Work_File("window.mdl")));
}

#include "window_sequence_test.moc"
