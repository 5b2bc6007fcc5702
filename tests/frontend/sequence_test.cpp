// The Convert and Exit actions, run against fake assemblers and converters
// in a scratch folder, through the application's own error handling.
#include "application.h"
#include "errors.h"
#include "harness.h"

#include <signal.h>

#include <cerrno>

#include <QFile>
#include <QTest>
#include <QTimer>

namespace {

constexpr int kTimeoutMs = 15000;

QString Title()
{
	return QString::fromStdString(
	    Application_Title(QCoreApplication::applicationFilePath().toStdString()));
}

bool Alive(const QByteArray &pid)
{
	return !pid.isEmpty() && kill(pid.toInt(), 0) == 0;
}

} // namespace

class Sequence_Test : public QObject {
	Q_OBJECT

private slots:
	void convertsWithTheStandInAssembler();
	void waitsForClosedFilesWhileTheWindowAnswers();
	void statusLineIsTheLogsFirstLine_data();
	void statusLineIsTheLogsFirstLine();
	void assemblerThatEndsWithoutItsFiles_data();
	void assemblerThatEndsWithoutItsFiles();
	void cancelEndsTheAssembler();
	void programsThatCannotStart_data();
	void programsThatCannotStart();
	void converterFailureIsShown();
	void emptyFieldsStartNothing_data();
	void emptyFieldsStartNothing();
	void pathsReachTheProgramsUnchanged_data();
	void pathsReachTheProgramsUnchanged();
	void exitDeletesTestBglButTheCloseBoxDoesNot_data();
	void exitDeletesTestBglButTheCloseBoxDoesNot();
	void exitLetsARunningConverterFinish();
	void exitEndsARunningAssembler();
};

void Sequence_Test::convertsWithTheStandInAssembler()
{
	Window_Harness h;
	h.Provide("Scasm", SCASM_PATH);
	QVERIFY(QFile::copy(EXAMPLES_DIR "/sample.asm", h.Work_File("sample.asm")));

	h.Convert("sample.asm", "sample.mdl");
	QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(h.Work_File("sample.mdl")) && h.Idle(), kTimeoutMs);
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
	// The event loop keeps running while the assembler writes.
	bool ticked = false;
	QTimer::singleShot(50, [&] { ticked = true; });
	QTRY_VERIFY_WITH_TIMEOUT(ticked, 1000);
	// Typing goes on too; the converter takes the output path as it is
	// once the assembler is done.
	QTest::keyClicks(h.form().Edit2, "x");
	QCOMPARE(h.form().Edit2->text(), "out.mdlx");
	QVERIFY(!QFile::exists(h.Work_File("out.mdlx")));

	QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(h.Work_File("out.mdlx")) && h.Idle(), kTimeoutMs);
	QVERIFY(Window_Harness::errors.empty());
	// Both files were read only once closed: the whole log line, a whole BGL.
	QCOMPARE(h.form().Edit3->text(), "Fake Scasm: 4 bytes, no errors");
	QCOMPARE(h.Read_Work_File("out.mdlx").mid(4884, 4), QByteArray("\x01\x02\x03\x04"));
}

void Sequence_Test::statusLineIsTheLogsFirstLine_data()
{
	QTest::addColumn<QByteArray>("log");
	QTest::addColumn<QString>("status");

	QTest::newRow("carriage return ends it") << QByteArray("ok\r\nnext\r\n") << "ok";
	QTest::newRow("line feed is kept") << QByteArray("a\nb\rc") << "a\nb";
	QTest::newRow("end of file ends it") << QByteArray("no line end") << "no line end";
	QTest::newRow("ctrl-z ends it") << QByteArray("ab\x1a" "cd\r") << "ab";
	QTest::newRow("empty log") << QByteArray() << "";
	QTest::newRow("zero byte cuts the display") << QByteArray("ab\0cd\r", 6) << "ab";
	QTest::newRow("long line") << QByteArray(5000, 'x') + "\r" << QString(5000, 'x');
}

void Sequence_Test::statusLineIsTheLogsFirstLine()
{
	QFETCH(QByteArray, log);
	QFETCH(QString, status);
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_late"));
	h.Write_Work_File("fake-log", log);
	h.form().Edit3->setText("earlier status");

	h.Convert("src.asm", "out.mdl");
	QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(h.Work_File("out.mdl")) && h.Idle(), kTimeoutMs);
	QCOMPARE(h.form().Edit3->text(), status);
}

void Sequence_Test::assemblerThatEndsWithoutItsFiles_data()
{
	QTest::addColumn<QString>("fake");
	QTest::addColumn<QString>("message");
	QTest::addColumn<QString>("status");

	QTest::newRow("writes nothing") << Fake("scasm_silent")
		<< "Scasm ended without writing Scaerror.log." << "earlier status";
	QTest::newRow("writes no BGL") << Fake("scasm_log_only")
		<< "Scasm ended without writing Test.bgl." << "Fake Scasm: cannot open the source";
	QTest::newRow("leaves the BGL read-only") << Fake("scasm_read_only")
		<< "Scasm left Test.bgl read-only." << "Fake Scasm: done";
	QTest::newRow("log cannot be read") << Fake("scasm_log_folder")
		<< QString("I/O error %1.").arg(EISDIR) << "earlier status";
}

void Sequence_Test::assemblerThatEndsWithoutItsFiles()
{
	QFETCH(QString, fake);
	QFETCH(QString, message);
	QFETCH(QString, status);
	Window_Harness h;
	h.Provide("Scasm", fake);
	h.form().Edit3->setText("earlier status");

	h.Convert("src.asm", "out.mdl");
	QTRY_COMPARE_WITH_TIMEOUT(Window_Harness::errors.size(), size_t(1), kTimeoutMs);
	QCOMPARE(Window_Harness::errors[0].text, message);
	QCOMPARE(Window_Harness::errors[0].title, Title());
	QCOMPARE(h.form().Edit3->text(), status);
	QVERIFY(h.Idle());
	QTest::qWait(100);
	QVERIFY2(!QFile::exists(h.Work_File("out.mdl")), "the converter was started");
}

void Sequence_Test::cancelEndsTheAssembler()
{
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_hang"));

	h.Convert("src.asm", "out.mdl");
	QTRY_VERIFY_WITH_TIMEOUT(Alive(h.Read_Work_File("fake-pid")), kTimeoutMs);
	QCOMPARE(h.form().Button1->text(), "&Cancel");
	QTest::mouseClick(h.form().Button1, Qt::LeftButton);

	QVERIFY(h.Idle());
	QVERIFY2(!Alive(h.Read_Work_File("fake-pid")), "the assembler still runs");
	QVERIFY(Window_Harness::errors.empty());
	// And the window takes a new run.
	h.Provide("Scasm", Fake("scasm_late"));
	h.Convert("src.asm", "out.mdl");
	QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(h.Work_File("out.mdl")) && h.Idle(), kTimeoutMs);
}

void Sequence_Test::programsThatCannotStart_data()
{
	QTest::addColumn<QString>("scasm");
	QTest::addColumn<QString>("corvane");
	QTest::addColumn<QString>("message");

	QString missing = "Cannot start %1: it is neither beside Pemberlin nor on the PATH.";
	QTest::newRow("no assembler") << "" << CORVANE_PATH << missing.arg("Scasm");
	QTest::newRow("assembler not executable") << EXAMPLES_DIR "/sample.asm" << CORVANE_PATH
						  << missing.arg("Scasm");
	QTest::newRow("no converter") << Fake("scasm_late") << "" << missing.arg("Corvane");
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
	QTRY_COMPARE_WITH_TIMEOUT(Window_Harness::errors.size(), size_t(1), kTimeoutMs);
	QCOMPARE(Window_Harness::errors[0].text, message);
	QCOMPARE(Window_Harness::errors[0].title, Title());
	QVERIFY(h.Idle());
}

void Sequence_Test::converterFailureIsShown()
{
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_late"));
	QVERIFY(QFile::remove(h.Work_File("Data.dat")));

	h.Convert("src.asm", "out.mdl");
	QTRY_COMPARE_WITH_TIMEOUT(Window_Harness::errors.size(), size_t(1), kTimeoutMs);
	QCOMPARE(Window_Harness::errors[0].text, "Data.dat not found, aborting program.");
	QVERIFY(h.Idle());
}

void Sequence_Test::emptyFieldsStartNothing_data()
{
	QTest::addColumn<QString>("source");
	QTest::addColumn<QString>("output");
	QTest::addColumn<bool>("by_keyboard");
	QTest::addColumn<QString>("message");

	QTest::newRow("no source") << "" << "out.mdl" << false << "Give the source file to assemble.";
	QTest::newRow("no output") << "src.asm" << "" << false << "Give the output MDL file to write.";
	QTest::newRow("nothing, by Alt+C") << "" << "" << true << "Give the source file to assemble.";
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
	QTRY_COMPARE_WITH_TIMEOUT(Window_Harness::errors.size(), size_t(1), kTimeoutMs);
	QCOMPARE(Window_Harness::errors[0].text, message);
	QVERIFY(h.Idle());
	QTest::qWait(50);
	QCOMPARE(h.Read_Work_File("Test.bgl"), QByteArray("earlier"));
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
}

void Sequence_Test::pathsReachTheProgramsUnchanged()
{
	QFETCH(QString, source);
	QFETCH(QString, output);
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_late"));

	h.Convert(source, output);
	QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(h.Work_File(output)) && h.Idle(), kTimeoutMs);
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
	QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(h.Work_File("out.mdl")) && h.Idle(), kTimeoutMs);
	QVERIFY(QFile::exists(h.Work_File("test.bgl")));

	if (by_keyboard)
		QTest::keyClick(&h.form(), Qt::Key_E, Qt::AltModifier);
	else if (by_exit)
		QTest::mouseClick(h.form().Button2, Qt::LeftButton);
	else
		h.form().close();
	QTRY_VERIFY_WITH_TIMEOUT(!h.form().isVisible(), kTimeoutMs);
	QCOMPARE(QFile::exists(h.Work_File("test.bgl")), !by_exit);
	QVERIFY(QFile::exists(h.Work_File("Scaerror.log")));
}

void Sequence_Test::exitLetsARunningConverterFinish()
{
	Window_Harness h;
	h.Provide("Scasm", Fake("scasm_late"));
	h.Provide("Corvane", Fake("corvane_slow"));
	h.Convert("src.asm", "out.mdl");
	QTRY_VERIFY_WITH_TIMEOUT(!h.form().Button1->isEnabled(), kTimeoutMs);

	// Convert cannot start another run while this one is under way.
	QTest::mouseClick(h.form().Button2, Qt::LeftButton);
	QVERIFY(h.form().isVisible());
	QTRY_VERIFY_WITH_TIMEOUT(!h.form().isVisible(), kTimeoutMs);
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
	QTRY_VERIFY_WITH_TIMEOUT(Alive(h.Read_Work_File("fake-pid")), kTimeoutMs);
	h.Write_Work_File("test.bgl", "half written");

	QTest::mouseClick(h.form().Button2, Qt::LeftButton);
	QTRY_VERIFY_WITH_TIMEOUT(!h.form().isVisible(), kTimeoutMs);
	QVERIFY2(!Alive(h.Read_Work_File("fake-pid")), "the assembler still runs");
	QVERIFY(!QFile::exists(h.Work_File("test.bgl")));
	QVERIFY(Window_Harness::errors.empty());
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

#include "sequence_test.moc"
