// How failures read in the error box.
#include "errors.h"
#include "view_texts.h"

#include <cerrno>

#include <QRegularExpression>
#include <QTest>

class Messages_Test : public QObject {
	Q_OBJECT

private slots:
	void ioMessages_data();
	void ioMessages();
	void fullStop_data();
	void fullStop();
	void title_data();
	void title();
	void longPaths_data();
	void longPaths();
	void longestPathIsCutFirst();
	void shownPathsAreShortened_data();
	void shownPathsAreShortened();
};

void Messages_Test::ioMessages_data()
{
	QTest::addColumn<int>("err");
	QTest::addColumn<QString>("message");

	QTest::newRow("no such file") << ENOENT << "File not found";
	QTest::newRow("no permission") << EACCES << "File access denied";
	QTest::newRow("not permitted") << EPERM << "File access denied";
	QTest::newRow("too many open files") << EMFILE << "Too many open files";
	QTest::newRow("too many in the system") << ENFILE << "Too many open files";
	QTest::newRow("name too long") << ENAMETOOLONG << "Invalid filename";
	QTest::newRow("not a folder") << ENOTDIR << "Invalid filename";
	// The expected text is built from the same constant, so the row holds whatever number the
	// platform gives EIO; on Linux it reads "I/O error 5".
	QTest::newRow("anything else") << EIO << QString("I/O error %1").arg(EIO);
}

void Messages_Test::ioMessages()
{
	QFETCH(int, err);
	QFETCH(QString, message);
	QCOMPARE(QString::fromStdString(Io_Message(err)), message);
}

// The rows pin a rule of character order, not of punctuation: a stop is added only when the last
// character sorts after '.', which is 0x2E. So ',' (0x2C) and '!' (0x21) stay as they are, while
// '/' (0x2F) and '?' (0x3F) get one.
void Messages_Test::fullStop_data()
{
	QTest::addColumn<QString>("message");
	QTest::addColumn<QString>("shown");

	QTest::newRow("letter") << "File not found" << "File not found.";
	QTest::newRow("digit") << "I/O error 5" << "I/O error 5.";
	QTest::newRow("full stop") << "Done." << "Done.";
	QTest::newRow("comma sorts before") << "a," << "a,";
	QTest::newRow("bang sorts before") << "Stop!" << "Stop!";
	QTest::newRow("slash sorts after") << "in /tmp/" << "in /tmp/.";
	QTest::newRow("question mark sorts after") << "Why?" << "Why?.";
	QTest::newRow("empty") << "" << "";
}

void Messages_Test::fullStop()
{
	QFETCH(QString, message);
	QFETCH(QString, shown);
	QCOMPARE(QString::fromStdString(With_Full_Stop(message.toStdString())), shown);
}

// The title is the file name without its folder, up to the first dot, with everything after the
// first letter in lower case: "C/Pemberlin.v2.exe" loses "C/", then ".v2.exe".
void Messages_Test::title_data()
{
	QTest::addColumn<QString>("file");
	QTest::addColumn<QString>("title");

	QTest::newRow("plain") << "/usr/bin/Pemberlin" << "Pemberlin";
	QTest::newRow("upper case") << "/opt/PEMBERLIN" << "Pemberlin";
	QTest::newRow("cut at the first dot") << "C/Pemberlin.v2.exe" << "Pemberlin";
	QTest::newRow("first letter kept") << "pemBerlin" << "pemberlin";
	QTest::newRow("no folder") << "Tool.bin" << "Tool";
	// A Linux file name may hold one; only Windows splits there.
	QTest::newRow("backslash is part of the name") << "/opt/Odd\\Name" << "Odd\\name";
}

void Messages_Test::title()
{
	QFETCH(QString, file);
	QFETCH(QString, title);
	QCOMPARE(QString::fromStdString(Application_Title(file.toStdString())), title);
}

// Each message that names a path, with paths of three lengths: every line
// fits the box, the path keeps its beginning and its end, and what the
// message says of it is kept whole.
void Messages_Test::longPaths_data()
{
	QTest::addColumn<QString>("message"); // %1 and %2: the paths
	QTest::addColumn<int>("length");

	const std::pair<const char *, QString> messages[] = {
	    {"output cannot be written",
	     "%1 cannot be written (No such file or directory), aborting program."},
	    {"input not found", "\n%1 not found, aborting program."},
	    {"output is the template", "%1 is the template Data.dat, aborting program."},
	    {"program cannot start", "Cannot start %1: Exec format error"},
	    {"no wine", "Cannot start %1: this assembler is a Windows program and needs Wine, "
			"which is not on the PATH"},
	    {"no template", "There is no Data.dat in the working folder %1: Corvane needs its "
			    "template there. Copy %2 into that folder"},
	    {"32-bit assembler",
	     "Scasm ended without writing Scaerror.log.\n%1 is a 32-bit Windows program, and "
	     "Wine could not run it: this Wine has no 32-bit support."}};
	// Seven messages at three lengths make 21 rows.
	for (int length : {100, 300, 32767})
		for (const auto &[name, message] : messages)
			QTest::addRow("%s, path of %d", name, length) << message << length;
}

void Messages_Test::longPaths()
{
	QFETCH(QString, message);
	QFETCH(int, length);
	// Both paths come out one character short of length: for 100, 6 + 84 + 9 = 99 here and 5 + 85
	// + 9 = 99 below. A change to either fixed part needs its number changed too.
	QString path = "/home/" + QString(length - 16, 'a') + "/end.file";
	QString other = "/usr/" + QString(length - 15, 'b') + "/Data.dat";
	// Only one message has a %2; for the others, Shorten_Message is also handed a path that does
	// not occur in the text.
	QString full = message.arg(path, other);

	QString shown = QString::fromStdString(
	    Shorten_Message(full.toStdString(), {path.toStdString(), other.toStdString()}));

	const QStringList lines = shown.split('\n');
	// Shortening may neither add nor drop a line break; the empty first line of "input not found"
	// counts too.
	QCOMPARE(lines.size(), full.split('\n').size());
	for (const QString &line : lines) {
		// Counted in QString's UTF-16 units, after the conversion from UTF-8, so an ellipsis
		// counts as one and not as three bytes.
		QVERIFY2(line.size() <= 160, qPrintable(line));
		QVERIFY2(!line.endsWith(QChar(0x2026)), qPrintable("cut at its end: " + line));
	}
	// What is said of the paths, between and after them, is whole.
	for (const QString &words : full.split(QRegularExpression("/home/a+/end\\.file|/usr/b+/Data\\.dat")))
		QVERIFY2(shown.contains(words), qPrintable(words));
	// The cut has to fall inside the run of a's, so that both the folder and the file name can
	// still be read.
	QVERIFY(shown.contains("/home/aaa"));
	QVERIFY(shown.contains("a/end.file"));
}

// Of two paths, the longer is cut first: the shorter, which alone would fit,
// stays whole.
void Messages_Test::longestPathIsCutFirst()
{
	// The paths have 53 and 413 characters and the whole message 491. With the shorter path and
	// the 25 characters of wording kept, 82 of the 160 remain for the longer one.
	QString shorter = "/home/" + QString(40, 's') + "/in.bgl";
	QString longer = "/usr/" + QString(400, 'l') + "/out.mdl";
	QString full = QString("Cannot copy %1 to %2: no room").arg(shorter, longer);

	QString shown = QString::fromStdString(Shorten_Message(
	    full.toStdString(), {shorter.toStdString(), longer.toStdString()}));

	QVERIFY2(shown.size() <= 160, qPrintable(shown));
	QVERIFY2(shown.contains(shorter), qPrintable(shown));
	// The longer path keeps its file name, and the reason after it is untouched.
	QVERIFY2(shown.endsWith("/out.mdl: no room"), qPrintable(shown));
}

// A path that holds what Printable shows otherwise is still found in the
// message as shown, and cut in its middle so that the reason after it
// stays whole: 63 characters of its start, "…", 63 of its end, less a
// shown form that a cut would halve.
void Messages_Test::shownPathsAreShortened_data()
{
	QTest::addColumn<QByteArray>("path");
	QTest::addColumn<QString>("box");

	const QString head = "Cannot start /home/" + QString(57, 'a') + QChar(0x2026);
	QTest::newRow("a control in it")
		<< "/home/" + QByteArray(200, 'a') + "/x\x1by/end.file"
		<< head + QString(49, 'a') + "/x^[y/end.file: Exec format error.";
	QTest::newRow("bytes that are not UTF-8 in it")
		<< "/home/" + QByteArray(200, 'a') + "/\xff\xfe/end.file"
		<< head + QString(51, 'a') + "/\ufffd\ufffd/end.file: Exec format error.";
	QTest::newRow("a format character in it")
		<< "/home/" + QByteArray(200, 'a') + "/\xe2\x80\xaegpj.exe"
		<< head + QString(47, 'a') + "/<U+202E>gpj.exe: Exec format error.";
	// Where a cut falls inside a shown form, the form goes with the middle.
	QTest::newRow("a format character where its start is cut")
		<< "/home/" + QByteArray(54, 'a') + "\xe2\x80\xae" + QByteArray(200, 'b') + "/end.file"
		<< "Cannot start /home/" + QString(54, 'a') + QChar(0x2026) + QString(54, 'b') +
		       "/end.file: Exec format error.";
	QTest::newRow("a format character where its end is cut")
		<< "/home/" + QByteArray(200, 'a') + "\xe2\x80\xae" + QByteArray(50, 'b') + "/end.file"
		<< head + QString(50, 'b') + "/end.file: Exec format error.";
}

void Messages_Test::shownPathsAreShortened()
{
	QFETCH(QByteArray, path);
	QFETCH(QString, box);
	std::string message = "Cannot start " + path.toStdString() + ": Exec format error";

	QCOMPARE(QString::fromStdString(Box_Text(message, {path.toStdString()})), box);
}

// No application object is made: the functions under test take and return plain strings.
QTEST_APPLESS_MAIN(Messages_Test)
#include "messages_test.moc"
