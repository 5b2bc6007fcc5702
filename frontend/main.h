// The main window: two paths in, the assembler's status line out, and the
// Convert and Exit actions behind its two buttons.
#pragma once

#include "ui_main.h"

#include "platform.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

class QSocketNotifier;

// A program as it is started: the file run and its arguments.
struct Command {
	std::string path;
	std::vector<std::string> args;
};

class TForm1 : public QWidget, public Ui::TForm1 {
	Q_OBJECT

public:
	explicit TForm1(QWidget *parent = nullptr);
	~TForm1() override;

	// How often the assembler's files are looked at while it runs.
	static constexpr int kPollMs = 10;
	// How long Exit waits for a running converter before it goes anyway.
	static constexpr int kExitGraceMs = 5000;
	// How long an assembler asked to end may tidy up before it is killed.
	static constexpr int kGroupGraceMs = 300;
	// The most of the converter's output read for its message.
	static constexpr size_t kOutputLimit = 65536;

private slots:
	void Button1Click();
	void Button2Click();
	void Check_Files();
	void Scasm_Ended();
	void Corvane_Ended();
	void Finish_Exit();
	void Group_Grace_Over();

protected:
	void showEvent(QShowEvent *event) override;
	void closeEvent(QCloseEvent *event) override;

private:
	enum class Stage { idle, assembling, converting };

	void Refuse_Output_The_Run_Destroys();
	void Run_Scasm();
	bool Wait_For_File(const char *name);
	void Read_Error();
	// The log's first line into the status field; returns 0 or an errno.
	int Show_Log_Line();
	void Run_Corvane();
	void Delete_Test_Bgl();

	platform::Child Start(const Command &command, bool capture_output,
			      platform::Process_Group group, QSocketNotifier *&watch,
			      void (TForm1::*on_end)());
	void Stop_Watching(QSocketNotifier *&watch);
	void Cancel_Scasm();
	void End_Scasm();
	void Kill_Ending_Groups();
	void Set_Stage(Stage stage);
	void Fit_Outer_Size();
	void Fit_Captions();
	bool Captions_Fit() const;

	Stage stage_ = Stage::idle;
	platform::Child scasm_;
	platform::Child corvane_;
	// Assemblers asked to end, each with its group, killed once the grace
	// is over.
	std::vector<platform::Child> ending_;
	QSocketNotifier *scasm_watch_ = nullptr;
	QSocketNotifier *corvane_watch_ = nullptr;
	bool scasm_ended_ = false;
	bool exit_pending_ = false;
	int frame_tries_ = 0;
	QTimer poll_;
	QTimer exit_grace_;
	QTimer group_grace_;
	QElapsedTimer started_;
	// Where the focus went when Convert was disabled under it, so that it
	// comes back to Convert after the run.
	QPointer<QWidget> focus_moved_to_;
};
