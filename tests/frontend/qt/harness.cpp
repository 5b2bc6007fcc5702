#include "harness.h"

#include "application.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <signal.h>
#include <unistd.h>

#include <cerrno>

std::vector<Shown_Error> Window_Harness::errors;

QString Fake(const char *name)
{
	return QStringLiteral(FAKES_DIR "/") + QString::fromLatin1(name);
}

Window_Harness::Window_Harness()
	: old_folder_(QDir::currentPath()), old_path_(qgetenv("PATH"))
{
	QVERIFY2(work_.isValid() && bin_.isValid(), "no temporary folders");
	QVERIFY(QDir::setCurrent(work_.path()));
	QVERIFY(QFile::copy(TEMPLATE_PATH, work_.filePath("Data.dat")));
	// Only the programs a test provides are found.
	qputenv("PATH", bin_.path().toLocal8Bit());
	Provide("Corvane", CORVANE_PATH);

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
	End_Fakes();
	QDir::setCurrent(old_folder_);
	qputenv("PATH", old_path_);
}

void Window_Harness::Destroy_Form()
{
	form_.reset();
}

QList<pid_t> Window_Harness::Fake_Pids() const
{
	QList<pid_t> pids;
	for (const QByteArray &line : Read_Work_File("fake-pids").split('\n'))
		if (!line.isEmpty())
			pids << line.toInt();
	return pids;
}

int Window_Harness::Fake_Processes() const
{
	return Fake_Pids().size();
}

namespace {

// Gone, or ended and waiting to be reaped by someone else.
bool Has_Ended(pid_t pid)
{
	if (kill(pid, 0) != 0)
		return errno == ESRCH;
	QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
	if (!stat.open(QIODevice::ReadOnly))
		return true;
	QByteArray line = stat.readAll();
	qsizetype close = line.lastIndexOf(')');
	return close < 0 || line.mid(close + 2, 1) == "Z";
}

} // namespace

bool Window_Harness::Fakes_Gone() const
{
	QList<pid_t> pids = Fake_Pids();
	for (pid_t pid : pids)
		if (!Has_Ended(pid))
			return false;
	return pids.isEmpty() || !platform::Group_Has_Live_Members(pids.front());
}

// A recorded number might have been reused since; a process of ours works
// in the test's folder.
bool Window_Harness::Is_Ours(pid_t pid) const
{
	QString cwd = QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
	return !cwd.isEmpty() && QFileInfo(cwd).canonicalFilePath() ==
					 QFileInfo(work_.path()).canonicalFilePath();
}

QList<pid_t> Window_Harness::Processes_In_Work_Folder() const
{
	QList<pid_t> found;
	const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
	for (const QString &entry : entries) {
		bool number = false;
		pid_t pid = entry.toInt(&number);
		if (number && pid != getpid() && Is_Ours(pid) && !Has_Ended(pid))
			found << pid;
	}
	return found;
}

void Window_Harness::End_Fakes() const
{
	for (pid_t pid : Fake_Pids()) {
		if (Has_Ended(pid) || !Is_Ours(pid))
			continue;
		kill(-pid, SIGKILL);
		kill(pid, SIGKILL);
	}
	// Wine puts some of what it starts in sessions of their own.
	for (pid_t pid : Processes_In_Work_Folder())
		kill(pid, SIGKILL);
}

void Window_Harness::Wait_Past_Double_Click() const
{
	QTest::qWait(QApplication::doubleClickInterval() + 50);
}

void Window_Harness::Provide(const QString &name, const QString &target)
{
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
