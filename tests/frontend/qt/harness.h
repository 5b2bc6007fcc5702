// What the window tests share: a working folder and a folder of programs
// per test, fakes put in place as "Scasm" or "Corvane", and a recorder in
// place of the modal error box.
#pragma once

#include "main.h"
#include "test_fakes.h"

#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

// Long enough for the slowest honest case (the late fake takes about
// 1.2 s) on a busy machine.
constexpr int kWaitMs = 5000;

// Waits, with the event loop running, until the condition holds, then checks
// it. Unlike QTRY_*, a wait that fails costs its time once, not three times.
#define WAIT_VERIFY(expr) WAIT_VERIFY_FOR(expr, kWaitMs)
#define WAIT_VERIFY_FOR(expr, ms)                                                  \
	do {                                                                       \
		(void)QTest::qWaitFor([&] { return bool(expr); }, ms);             \
		QVERIFY2(expr, #expr);                                             \
	} while (false)
#define WAIT_COMPARE(actual, expected)                                             \
	do {                                                                       \
		(void)QTest::qWaitFor([&] { return (actual) == (expected); }, kWaitMs); \
		QCOMPARE(actual, expected);                                        \
	} while (false)

struct Shown_Error {
	QString title;
	QString text;
};

class Window_Harness {
public:
	Window_Harness();
	~Window_Harness();

	// Puts a program in the program folder under the given name; an
	// empty target leaves the name out.
	void Provide(const QString &name, const QString &target);
	// Where Provide puts a program of that name.
	QString Program_File(const QString &name) const;
	QString Work_File(const QString &name) const;
	QByteArray Read_Work_File(const QString &name) const;
	void Write_Work_File(const QString &name, const QByteArray &content) const;
	// The arguments the last fake was given.
	QStringList Fake_Arguments() const;

	TForm1 &form() { return *form_; }
	// Destroys the window, as the program's end does.
	void Destroy_Form();
	// Presses Convert with the two paths typed in.
	void Convert(const QString &source, const QString &output);
	bool Idle() const;
	// Lets the double-click interval after Convert pass, so that a click
	// on Cancel counts.
	void Wait_Past_Double_Click() const;

	// The working folder, where the fakes keep their records.
	std::filesystem::path Work_Path() const;
	// How many processes the fakes of this test have started so far.
	int Fake_Processes() const;
	// Whether the fake called last still runs.
	bool Last_Fake_Runs() const;
	// Whether the window waits now for a program it started to end: it
	// watches each one from its start until it hears of its end. None
	// watched just after a refusal means none was started.
	bool Watches_A_Child() const;
	// Whether every process a fake started has ended, and nothing is left
	// in the first one's process group.
	bool Fakes_Gone() const;
	// The processes, other than this test, that work in the test's folder
	// and have not ended: whatever a run left there, in its group or not.
	std::vector<long> Processes_In_Work_Folder() const;

	static std::vector<Shown_Error> errors;

private:
	void End_Fakes() const;

	QTemporaryDir work_;
	QTemporaryDir bin_;
	QString old_folder_;
	QByteArray old_path_;
	std::unique_ptr<TForm1> form_;
};

// A fake's path (test_fakes::Fake), as Qt's string.
inline QString Fake(const char *name)
{
	return QString::fromStdString(test_fakes::Fake(name));
}
