// The main window on Windows: the same form as the Qt one on Linux, made
// of native controls, and the same view of the conversion sequence.
#pragma once

#include "dpi.h"
#include "sequence.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

// The form shows the conversion sequence: it forwards the clicks, its timers
// and the children's ends to it, and shows what it is told. Its window
// procedure only dispatches, one small function per message.
class TForm1 : private Sequence_View {
public:
	TForm1();
	~TForm1() override;
	TForm1(const TForm1 &) = delete;
	TForm1 &operator=(const TForm1 &) = delete;

	// The form's own window and its controls, named as in the form
	// description: the program shows the window through these, and the
	// tests drive it through them as a user does through the controls.
	HWND Handle = nullptr;
	HWND Label1 = nullptr;
	HWND Label2 = nullptr;
	HWND Label3 = nullptr;
	HWND Label4 = nullptr;
	HWND Edit1 = nullptr;
	HWND Edit2 = nullptr;
	HWND Edit3 = nullptr;
	HWND Button1 = nullptr;
	HWND Button2 = nullptr;

	void Set_Source(const std::string &path);
	void Set_Output(const std::string &path);
	void Show(int show_command);

	// The tests' seam: where the forms made from now on look up the calls
	// of later Windows versions; null puts back user32's own.
	static void Set_Dpi_Lookup(Dpi_Calls::Lookup lookup);

	// The control ids, kept away from IDOK and IDCANCEL, which Enter and
	// Escape send where there is no default button. Public for the tests,
	// which press the buttons by their ids.
	enum Control_Id : int {
		kLabel1 = 101,
		kEdit1,
		kLabel2,
		kEdit2,
		kButton1,
		kButton2,
		kLabel3,
		kEdit3,
		kLabel4,
	};

private:
	static LRESULT CALLBACK Window_Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
	LRESULT Dispatch(UINT message, WPARAM w, LPARAM l);

	bool On_Create();
	void On_Command(int id, int notification);
	void On_Timer(UINT_PTR id);
	void On_Close();
	void On_Destroy();
	void On_Activate(bool active);
	void On_Dpi_Changed(UINT dpi, const RECT &suggested);
	LRESULT On_Ctl_Color(HDC dc, HWND control, UINT message);
	bool On_Set_Cursor(UINT hit_test);
	void On_Child_Ended(Sequence_Child which, unsigned generation);
	void On_Drop_Files(HDROP drop);
	void Show_Drop_Note(const std::string &note);
	void Show_Status_In_Field();

	void Fit_Outer_Size(UINT dpi);
	void Keep_On_Screen();
	void Create_Status_Tip();
	void Create_Controls();
	void Place_Controls(UINT dpi);
	void Set_Dpi_Resources(UINT dpi);
	void Free_Dpi_Resources();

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

	void Move_Focus_Off(HWND control);
	void Refresh_Cursor();

	// One wait per child, whose callback posts its end to the window.
	// The generation tells a posted end from an earlier watch's.
	struct Watch {
		HWND window = nullptr;
		Sequence_Child which = Sequence_Child::scasm;
		HANDLE wait = nullptr;
		unsigned generation = 0;
	};
	static void CALLBACK Child_Signalled(void *context, BOOLEAN timed_out);
	Watch &Watch_For(Sequence_Child which);

	Dpi_Calls dpi_calls_;
	Watch scasm_watch_;
	Watch corvane_watch_;
	HFONT font_ = nullptr;
	HICON big_icon_ = nullptr;
	HICON small_icon_ = nullptr;
	HBRUSH status_brush_ = nullptr;
	// The status line whole: the field shows it cut with "…" where it
	// does not fit, unless it has the focus, where it can be read on.
	std::string status_;
	// Shows the log's first lines over the status line.
	HWND status_tip_ = nullptr;
	bool busy_ = false;
	// Where the focus was when the window was deactivated, for its return.
	HWND last_focus_ = nullptr;
	// Convert had the focus when it was disabled: the focus went to the
	// form itself and comes back once Convert is enabled again.
	bool focus_moved_off_convert_ = false;
	// Last: it goes first, while the form can still be told things.
	Sequence sequence_;
};
