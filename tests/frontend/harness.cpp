/*
 * Sets up a window test in temporary folders: the current folder becomes one of them, PATH is cut
 * down to the other, and errors go to a list instead of a box. All of these belong to the whole
 * process, so two harnesses must not be alive at once. The form is made last, when its
 * surroundings are ready.
 */
#include "harness.h"

#include "application.h"

#include <QDir>
#include <QFile>
#include <QTest>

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
	// The window goes first, while its folder and PATH still stand; the temporary folders are
	// deleted after this body, as members.
	form_.reset();
	QDir::setCurrent(old_folder_);
	qputenv("PATH", old_path_);
}

void Window_Harness::Provide(const QString &name, const QString &target)
{
	// QFile::link() does not replace an existing name, so the old program must go first.
	QFile::remove(bin_.filePath(name));
	if (!target.isEmpty())
		QVERIFY2(QFile::link(target, bin_.filePath(name)), qPrintable(target));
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
	// Each argument ends in a zero byte: "a\0b\0" splits into "a", "b" and "". An empty record
	// splits into one empty piece, so it gives no arguments.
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
