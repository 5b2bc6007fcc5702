/*
 * Gives each window test a world of its own: a temporary working folder, a PATH holding only
 * linked programs, and a live form whose error boxes are recorded instead of shown. The
 * constructor sets this up before the form exists, and the destructor undoes it in reverse. In
 * between, tests drive the form's widgets and judge a run by the records the fakes leave in the
 * working folder.
 */
#include "harness.h"

#include "application.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTest>

#include <signal.h>

std::vector<Shown_Error> Window_Harness::errors;

Window_Harness::Window_Harness()
	: old_folder_(QDir::currentPath()), old_path_(qgetenv("PATH"))
{
	QVERIFY2(work_.isValid() && bin_.isValid(), "no temporary folders");
	QVERIFY(QDir::setCurrent(work_.path()));
	QVERIFY(QFile::copy(TEMPLATE_PATH, work_.filePath("Data.dat")));
	// Only the programs a test provides are found.
	qputenv("PATH", bin_.path().toLocal8Bit());
	Provide("Corvane", CORVANE_PATH);

	// The list is static and outlives each harness, so a previous test's errors must go before the
	// form can report new ones.
	errors.clear();
	Pemberlin_Application::Set_Error_Box([](const QString &title, const QString &text) {
		errors.push_back({title, text});
	});
	form_ = std::make_unique<TForm1>();
	form_->show();
	QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

Window_Harness::~Window_Harness()
{
	// Whether the test passed or not: a fake left running would hold
	// ctest's output pipe open, and ctest would wait for it until its
	// time-out instead of reporting the failure.
	form_.reset();
	// Needs the records in the working folder, which is deleted only when the members are
	// destroyed, after this body.
	End_Fakes();
	QDir::setCurrent(old_folder_);
	qputenv("PATH", old_path_);
}

void Window_Harness::Destroy_Form()
{
	form_.reset();
}

std::filesystem::path Window_Harness::Work_Path() const
{
	return testing_support::Utf8_Path(work_.path().toStdString());
}

int Window_Harness::Fake_Processes() const
{
	return int(test_fakes::Recorded(Work_Path()).size());
}

bool Window_Harness::Last_Fake_Runs() const
{
	return test_fakes::Is_Running(test_fakes::Last_Called(Work_Path()));
}

bool Window_Harness::Watches_A_Child() const
{
	// A watch the window has stopped is off, and goes later.
	for (const QSocketNotifier *watch : form_->findChildren<QSocketNotifier *>())
		if (watch->isEnabled())
			return true;
	return false;
}

bool Window_Harness::Fakes_Gone() const
{
	std::vector<long> pids = test_fakes::Recorded(Work_Path());
	// The first recorded pid doubles as the process group's id; with no record there is no group
	// to ask about.
	return test_fakes::All_Ended(Work_Path()) &&
	       (pids.empty() || !platform::Group_Has_Live_Members(pid_t(pids.front())));
}

std::vector<long> Window_Harness::Processes_In_Work_Folder() const
{
	return test_fakes::Processes_Working_In(Work_Path());
}

void Window_Harness::End_Fakes() const
{
	test_fakes::Kill_All(Work_Path());
	// Wine puts some of what it starts in sessions of their own.
	for (long pid : Processes_In_Work_Folder())
		kill(pid_t(pid), SIGKILL);
}

void Window_Harness::Wait_Past_Double_Click() const
{
	QTest::qWait(QApplication::doubleClickInterval() + 50);
}

void Window_Harness::Provide(const QString &name, const QString &target)
{
	// QFile::link does not replace an existing file, so a second call for the same name must clear
	// it first.
	QFile::remove(bin_.filePath(name));
	if (!target.isEmpty())
		QVERIFY2(QFile::link(target, bin_.filePath(name)), qPrintable(target));
}

QString Window_Harness::Program_File(const QString &name) const
{
	return bin_.filePath(name);
}

QString Window_Harness::Work_File(const QString &name) const
{
	return work_.filePath(name);
}

QByteArray Window_Harness::Read_Work_File(const QString &name) const
{
	QFile f(Work_File(name));
	// A file that is missing or cannot be opened reads the same as an empty one.
	return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Window_Harness::Write_Work_File(const QString &name, const QByteArray &content) const
{
	QFile f(Work_File(name));
	QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
	QCOMPARE(f.write(content), content.size());
}

QStringList Window_Harness::Fake_Arguments() const
{
	// Each argument ends in a NUL: "a\0\0" splits into "a", "" and "", and dropping the last keeps
	// the empty second argument. No record gives an empty list.
	QByteArray raw = Read_Work_File("fake-args");
	QStringList args;
	for (const QByteArray &a : raw.split('\0'))
		args << QString::fromLocal8Bit(a);
	if (!args.isEmpty())
		args.removeLast(); // after the last terminator
	return args;
}

void Window_Harness::Convert(const QString &source, const QString &output)
{
	form_->Edit1->setText(source);
	form_->Edit2->setText(output);
	QTest::mouseClick(form_->Button1, Qt::LeftButton);
}

bool Window_Harness::Idle() const
{
	return form_->Button1->isEnabled() && form_->Button1->text() == "&Convert";
}
