// The main window: two paths in, the assembler's status line out, and the
// Convert and Exit actions behind its two buttons.
#pragma once

#include "ui_main.h"

#include "platform.h"

#include <QTimer>
#include <QWidget>

class QSocketNotifier;

class TForm1 : public QWidget, public Ui::TForm1 {
	Q_OBJECT

public:
	explicit TForm1(QWidget *parent = nullptr);
	~TForm1() override;

	// How often the assembler's files are looked at while it runs.
	static constexpr int kPollMs = 10;
	// How long Exit waits for a running converter before it goes anyway.
	static constexpr int kExitGraceMs = 5000;

private slots:
	void Button1Click();
	void Button2Click();
	void Check_Files();
	void Scasm_Ended();
	void Corvane_Ended();
	void Finish_Exit();

protected:
	void showEvent(QShowEvent *event) override;

private:
	enum class Stage { idle, assembling, converting };

	void Run_Scasm();
	bool Wait_For_File(const char *name);
	void Read_Error();
	// The log's first line into the status field; returns 0 or an errno.
	int Show_Log_Line();
	void Run_Corvane();
	void Delete_Test_Bgl();

	platform::Child Start(const char *program, const std::vector<std::string> &args,
			      bool capture_output, QSocketNotifier *&watch,
			      void (TForm1::*on_end)());
	void Stop_Watching(QSocketNotifier *&watch);
	void Cancel_Scasm();
	void Set_Stage(Stage stage);
	void Fit_Outer_Size();

	Stage stage_ = Stage::idle;
	platform::Child scasm_;
	platform::Child corvane_;
	QSocketNotifier *scasm_watch_ = nullptr;
	QSocketNotifier *corvane_watch_ = nullptr;
	bool scasm_ended_ = false;
	bool exit_pending_ = false;
	int frame_tries_ = 0;
	QTimer poll_;
	QTimer exit_grace_;
};
