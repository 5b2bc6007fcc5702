// What the window tests share: a working folder and a folder of programs
// per test, fakes put in place as "Scasm" or "Corvane", and a recorder in
// place of the modal error box.
#pragma once

#include "main.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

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
	QString Work_File(const QString &name) const;
	QByteArray Read_Work_File(const QString &name) const;
	void Write_Work_File(const QString &name, const QByteArray &content) const;
	// The arguments the last fake was given.
	QStringList Fake_Arguments() const;

	TForm1 &form() { return *form_; }
	// Presses Convert with the two paths typed in.
	void Convert(const QString &source, const QString &output);
	bool Idle() const;

	static std::vector<Shown_Error> errors;

private:
	QTemporaryDir work_;
	QTemporaryDir bin_;
	QString old_folder_;
	QByteArray old_path_;
	std::unique_ptr<TForm1> form_;
};

QString Fake(const char *name);
