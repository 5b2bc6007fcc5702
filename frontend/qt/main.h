// The main window: two paths in, the assembler's status line out, and the
// Convert and Exit actions behind its two buttons.
#pragma once

#include "ui_main.h"

#include "sequence.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <string>

class QDropEvent;
class QSocketNotifier;

// The form shows the conversion sequence: it forwards the clicks, its timers
// and the children's ends to it, and shows what it is told.
class TForm1 : public QWidget, public Ui::TForm1, private Sequence_View {
	Q_OBJECT

public:
	explicit TForm1(QWidget *parent = nullptr);
	~TForm1() override;

	// The paths the window starts with, as the command line gave them.
	void Set_Source(const std::string &path);
	void Set_Output(const std::string &path);

private slots:
	void Button1Click();
	void Button2Click();
	void On_Poll_Timer();
	void On_Corvane_Grace_Timer();
	void On_Group_Grace_Timer();
	void On_Scasm_Ended();
	void On_Corvane_Ended();

protected:
	bool eventFilter(QObject *watched, QEvent *event) override;
	void showEvent(QShowEvent *event) override;
	void closeEvent(QCloseEvent *event) override;

private:
	std::string Source() const override;
	std::string Output() const override;
	std::string Status() const override;
	size_t Status_Limit() const override;
	void Clear_Status() override;
	void Show_Status(const std::string &line) override;
	void Show_Status_Tip(const std::string &tip) override;
	void Show_Convert(bool cancel, bool enabled) override;
	void Disable_Buttons() override;
	void Show_Busy(bool busy) override;
	void Report_Error(const std::string &message) override;
	void Close() override;
	int Double_Click_Ms() const override;
	void Start_Timer(Sequence_Timer timer, int ms) override;
	void Stop_Timer(Sequence_Timer timer) override;
	void Watch_Child(Sequence_Child which, const platform::Child &child) override;
	void Stop_Watching(Sequence_Child which) override;

	// Each event the sequence hears of, handed on: a timer and a
	// child's end, as the other views hand them.
	void On_Timer(Sequence_Timer timer);
	void On_Child_Ended(Sequence_Child which);

	void Show_Status_In_Field();
	void Take_Drop(QLineEdit *field, QDropEvent *drop);
	void Show_Drop_Note(const QString &note);
	QTimer *Timer_For(Sequence_Timer timer);
	QSocketNotifier *&Watch_For(Sequence_Child which);
	void Fit_Outer_Size();
	void Keep_On_Screen();
	void Fit_Captions();
	bool Captions_Fit() const;

	// The status line whole: the field shows it cut with "…" where it
	// does not fit, unless it has the focus, where it can be read on.
	std::string status_;
	QSocketNotifier *scasm_watch_ = nullptr;
	QSocketNotifier *corvane_watch_ = nullptr;
	int frame_tries_ = 0;
	QTimer poll_;
	QTimer corvane_grace_;
	QTimer group_grace_;
	// Where the focus went when Convert was disabled under it, so that it
	// comes back to Convert after the run.
	QPointer<QWidget> focus_moved_to_;
	// Last: it goes first, while the form can still be told things.
	Sequence sequence_;
};
