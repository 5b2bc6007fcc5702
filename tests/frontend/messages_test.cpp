// How failures read in the error box.
#include "errors.h"

#include <cerrno>

#include <QTest>

// Checks three text functions behind the error box, with a table for each: the wording of an errno
// value, the full stop added to a message, and the title made from a program's file name. They
// take and return plain values, so the rows do not depend on one another.
class Messages_Test : public QObject {
	Q_OBJECT

private slots:
	void ioMessages_data();
	void ioMessages();
	void fullStop_data();
	void fullStop();
	void title_data();
	void title();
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
	// An errno without wording of its own shows its number; where EIO is 5, this row expects "I/O
	// error 5".
	QTest::newRow("anything else") << EIO << QString("I/O error %1").arg(EIO);
}

void Messages_Test::ioMessages()
{
	QFETCH(int, err);
	QFETCH(QString, message);
	QCOMPARE(QString::fromStdString(Io_Message(err)), message);
}

void Messages_Test::fullStop_data()
{
	QTest::addColumn<QString>("message");
	QTest::addColumn<QString>("shown");

	// The last character decides, by its place in ASCII: one that sorts after "." (0x2E) gets a
	// full stop, one that sorts before it or equals it does not. So "/" (0x2F) gets one and ","
	// (0x2C) none.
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

void Messages_Test::title_data()
{
	QTest::addColumn<QString>("file");
	QTest::addColumn<QString>("title");

	QTest::newRow("plain") << "/usr/bin/Pemberlin" << "Pemberlin";
	QTest::newRow("upper case") << "/opt/PEMBERLIN" << "Pemberlin";
	QTest::newRow("cut at the first dot") << "C/Pemberlin.v2.exe" << "Pemberlin";
	// Only the letters after the first are put in lower case.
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

// No application object is made, as nothing here needs one.
QTEST_APPLESS_MAIN(Messages_Test)
#include "messages_test.moc"
