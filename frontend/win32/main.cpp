#include "main.h"

#include "application.h"
#include "errors.h"
#include "files.h"
#include "on_screen.h"
#include "resource.h"
#include "view_texts.h"

#include <commctrl.h>

#include <stdexcept>

namespace {

constexpr wchar_t kClassName[] = L"Pemberlin.TForm1";
constexpr wchar_t kCaption[] = L"Pemberlin";

// The form as designed, at 96 DPI: its place on the screen (never scaled:
// it is where the window opens), its inside and its font. The outer size
// follows from the inside: 335 by 170 within the classic frame it was
// designed in; Windows 10's frame, with its wide invisible borders, would
// otherwise cut off the bottom line and the right-hand column.
constexpr int kDesignDpi = 96;
constexpr int kLeft = 200;
constexpr int kTop = 108;
constexpr int kInsideWidth = 327;
constexpr int kInsideHeight = 143;
constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW;
constexpr int kFontPoints = 8;
constexpr wchar_t kFontFace[] = L"MS Sans Serif";
// How far the font may shrink for the captions to fit, in pixels at 96 DPI.
constexpr int kSmallestFontPixels = 6;
// What a caption in another face leaves free at its label's end, likewise.
constexpr int kSparePixels = 3;

constexpr COLORREF kStatusBackground = RGB(0, 255, 255);
// As wide as 160 characters of the form's font and more: the tip breaks
// only at the log's own line ends.
constexpr int kTipWidth = 2000;
constexpr COLORREF kStatusText = RGB(0, 0, 0);

// The wait thread's news of a child's end: the child in wParam, the watch's
// generation in lParam.
constexpr UINT kChildEnded = WM_APP + 1;

struct Control_Design {
	HWND TForm1::*handle;
	int id;
	const wchar_t *window_class;
	const wchar_t *caption;
	DWORD style;
	DWORD ex_style;
	int left, top, width, height;
};

constexpr wchar_t kStatic[] = L"Static";
// Cut at its end rather than wrapped to a line it has no room for.
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP;
constexpr DWORD kField = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
// No BS_DEFPUSHBUTTON: Enter and Escape press nothing.
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// In the order of the tab stops: each label just before its field, where
// screen readers look for the field's name.
const Control_Design kControls[] = {
	// "inpout" is the form's own spelling, which its users know: kept.
	{&TForm1::Label1, TForm1::kLabel1, kStatic, L"Give the inpout source file:", kLabel, 0,
	 8, 8, 126, 13},
	{&TForm1::Edit1, TForm1::kEdit1, L"Edit", L"", kField, WS_EX_CLIENTEDGE, 144, 8, 177, 21},
	{&TForm1::Label2, TForm1::kLabel2, kStatic, L"Give the output MDL file:", kLabel, 0,
	 8, 32, 118, 13},
	{&TForm1::Edit2, TForm1::kEdit2, L"Edit", L"", kField, WS_EX_CLIENTEDGE, 144, 32, 177, 21},
	{&TForm1::Button1, TForm1::kButton1, L"Button", L"&Convert", kButton, 0, 8, 96, 75, 25},
	{&TForm1::Button2, TForm1::kButton2, L"Button", L"&Exit", kButton, 0, 248, 96, 75, 25},
	{&TForm1::Label3, TForm1::kLabel3, kStatic, L"Scasm status:", kLabel, 0, 8, 56, 66, 13},
	// The status line: flat, no border, and a field like the others.
	{&TForm1::Edit3, TForm1::kEdit3, L"Edit", L"", kField, 0, 8, 72, 313, 19},
	{&TForm1::Label4, TForm1::kLabel4, kStatic, L"(c) 2026 Corvane team", kLabel, 0,
	 8, 128, 112, 13},
};

UINT_PTR Timer_Id(Sequence_Timer timer)
{
	return static_cast<UINT_PTR>(timer) + 1;
}

std::string Text_Of(HWND control)
{
	std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
	text.resize(static_cast<size_t>(
	    GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
	return files::Utf8(text);
}

void Set_Text(HWND control, const std::string &text)
{
	SetWindowTextW(control, files::Wide(text).c_str());
}

// `text` as the field `edit` shows it whole: where it is wider than the
// field's inside, its beginning and "…", cut between characters.
std::wstring Elided(HWND edit, const std::wstring &text)
{
	static constexpr wchar_t kEllipsis[] = L"\u2026";
	RECT inside = {};
	GetClientRect(edit, &inside);
	DWORD margins = static_cast<DWORD>(SendMessageW(edit, EM_GETMARGINS, 0, 0));
	int room = inside.right - inside.left - LOWORD(margins) - HIWORD(margins);
	HDC dc = GetDC(edit);
	if (dc == nullptr)
		return text;
	HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)));
	SIZE whole = {};
	SIZE ellipsis = {};
	int fit = 0;
	std::wstring shown = text;
	GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &whole);
	if (whole.cx > room && GetTextExtentPoint32W(dc, kEllipsis, 1, &ellipsis) &&
	    GetTextExtentExPointW(dc, text.c_str(), static_cast<int>(text.size()),
				  std::max(0, room - static_cast<int>(ellipsis.cx)), &fit, nullptr,
				  &whole)) {
		size_t cut = static_cast<size_t>(fit);
		// Never half a character past U+FFFF.
		if (cut > 0 && IS_HIGH_SURROGATE(text[cut - 1]))
			--cut;
		shown = text.substr(0, cut) + kEllipsis;
	}
	SelectObject(dc, old);
	ReleaseDC(edit, dc);
	return shown;
}

int Scaled(int design, UINT dpi)
{
	return MulDiv(design, static_cast<int>(dpi), kDesignDpi);
}

HFONT Make_Font(int pixels)
{
	return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
			   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
			   DEFAULT_PITCH | FF_SWISS, kFontFace);
}

bool Is_Designed_Face(HDC dc)
{
	wchar_t face[LF_FACESIZE] = {};
	GetTextFaceW(dc, LF_FACESIZE, face);
	return CompareStringOrdinal(face, -1, kFontFace, -1, TRUE) == CSTR_EQUAL;
}

bool Captions_Fit(HWND window, HFONT font, UINT dpi)
{
	HDC dc = GetDC(window);
	HGDIOBJ previous = SelectObject(dc, font);
	// A face standing in may draw a little wider than it measures (Wine's
	// over X11 does, by a pixel or two a caption): it gets room to spare.
	const int spare = Is_Designed_Face(dc) ? 0 : Scaled(kSparePixels, dpi);
	bool fit = true;
	for (const Control_Design &c : kControls) {
		SIZE size = {};
		if (c.window_class == kStatic &&
		    GetTextExtentPoint32W(dc, c.caption, static_cast<int>(wcslen(c.caption)), &size) &&
		    size.cx + spare > Scaled(c.width, dpi))
			fit = false;
	}
	SelectObject(dc, previous);
	ReleaseDC(window, dc);
	return fit;
}

// Where "MS Sans Serif" is missing (Wine has none), the face that stands in
// for it may draw the captions wider than designed: the labels keep their
// designed size and the font gets smaller instead, a pixel at a time, until
// every caption fits, as the Linux window does.
HFONT Fitted_Font(HWND window, UINT dpi)
{
	int pixels = MulDiv(kFontPoints, static_cast<int>(dpi), 72);
	const int smallest = Scaled(kSmallestFontPixels, dpi);
	HFONT font = Make_Font(pixels);
	while (pixels > smallest && !Captions_Fit(window, font, dpi)) {
		DeleteObject(font);
		font = Make_Font(--pixels);
	}
	return font;
}

void Register_Class(WNDPROC procedure)
{
	// The themed controls of common controls 6, which the manifest asks
	// for, are there only once comctl32 is loaded.
	INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
	InitCommonControlsEx(&controls);
	WNDCLASSEXW form = {};
	form.cbSize = sizeof form;
	form.lpfnWndProc = procedure;
	form.hInstance = GetModuleHandleW(nullptr);
	form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
	form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
	form.lpszClassName = kClassName;
	if (!RegisterClassExW(&form) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
		throw std::runtime_error("Cannot register the window class: " +
					 files::Reason(GetLastError()));
}

Dpi_Calls::Lookup &Current_Dpi_Lookup()
{
	static Dpi_Calls::Lookup lookup = Dpi_Calls::Find_In_User32;
	return lookup;
}

} // namespace

void TForm1::Set_Dpi_Lookup(Dpi_Calls::Lookup lookup)
{
	Current_Dpi_Lookup() = lookup ? lookup : Dpi_Calls::Find_In_User32;
}

TForm1::TForm1()
	: dpi_calls_(Current_Dpi_Lookup()), sequence_(*this)
{
	Register_Class(Window_Procedure);
	status_brush_ = CreateSolidBrush(kStatusBackground);
	// Sized once its scale is known.
	CreateWindowExW(0, kClassName, kCaption, kFormStyle, kLeft, kTop, kInsideWidth,
			kInsideHeight, nullptr, nullptr, GetModuleHandleW(nullptr), this);
	if (Handle == nullptr)
		throw std::runtime_error("Cannot create the window: " +
					 files::Reason(GetLastError()));
}

TForm1::~TForm1()
{
	// Nothing may call the sequence once the form is going; the sequence
	// itself ends what is left of an assembler.
	Stop_Watching(Sequence_Child::scasm);
	Stop_Watching(Sequence_Child::corvane);
	if (Handle != nullptr)
		DestroyWindow(Handle);
	Free_Dpi_Resources();
	DeleteObject(status_brush_);
}

void TForm1::Set_Source(const std::string &path)
{
	Set_Text(Edit1, path);
}

void TForm1::Set_Output(const std::string &path)
{
	Set_Text(Edit2, path);
}

void TForm1::Show(int show_command)
{
	ShowWindow(Handle, show_command);
	UpdateWindow(Handle);
	if (!IsChild(Handle, GetFocus()))
		SetFocus(Edit1);
}

LRESULT CALLBACK TForm1::Window_Procedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
	if (message == WM_NCCREATE) {
		auto *form = static_cast<TForm1 *>(reinterpret_cast<CREATESTRUCTW *>(l)->lpCreateParams);
		form->Handle = window;
		SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
	}
	auto *form = reinterpret_cast<TForm1 *>(GetWindowLongPtrW(window, GWLP_USERDATA));
	if (form == nullptr)
		return DefWindowProcW(window, message, w, l);
	if (message == WM_NCDESTROY) {
		SetWindowLongPtrW(window, GWLP_USERDATA, 0);
		form->Handle = nullptr;
		return DefWindowProcW(window, message, w, l);
	}
	return form->Dispatch(message, w, l);
}

LRESULT TForm1::Dispatch(UINT message, WPARAM w, LPARAM l)
{
	switch (message) {
	case WM_CREATE:
		return On_Create() ? 0 : -1;
	case WM_COMMAND:
		On_Command(LOWORD(w), HIWORD(w));
		return 0;
	case WM_TIMER:
		On_Timer(w);
		return 0;
	case WM_CLOSE:
		On_Close();
		return 0;
	case WM_DESTROY:
		On_Destroy();
		return 0;
	case WM_ACTIVATE:
		// A minimised window takes no focus.
		if (HIWORD(w) != 0)
			break;
		On_Activate(LOWORD(w) != WA_INACTIVE);
		return 0;
	case WM_DPICHANGED:
		On_Dpi_Changed(HIWORD(w), *reinterpret_cast<const RECT *>(l));
		return 0;
	case WM_CTLCOLORSTATIC:
	case WM_CTLCOLOREDIT:
		return On_Ctl_Color(reinterpret_cast<HDC>(w), reinterpret_cast<HWND>(l), message);
	case WM_SETCURSOR:
		if (On_Set_Cursor(LOWORD(l)))
			return TRUE;
		break;
	case WM_DROPFILES:
		On_Drop_Files(reinterpret_cast<HDROP>(w));
		return 0;
	case kChildEnded:
		On_Child_Ended(static_cast<Sequence_Child>(w), static_cast<unsigned>(l));
		return 0;
	}
	return DefWindowProcW(Handle, message, w, l);
}

bool TForm1::On_Create()
{
	Create_Controls();
	UINT dpi = dpi_calls_.Window_Dpi(Handle);
	Set_Dpi_Resources(dpi);
	Place_Controls(dpi);
	Fit_Outer_Size(dpi);
	Keep_On_Screen();
	Create_Status_Tip();
	// A file dropped from Explorer on a path field gives its path.
	DragAcceptFiles(Handle, TRUE);
	last_focus_ = Edit1;
	return Edit1 != nullptr;
}

void TForm1::Create_Status_Tip()
{
	status_tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
				      WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
				      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Handle, nullptr,
				      GetModuleHandleW(nullptr), nullptr);
	TTTOOLINFOW tool = {};
	tool.cbSize = sizeof tool;
	tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
	tool.hwnd = Handle;
	tool.uId = reinterpret_cast<UINT_PTR>(Edit3);
	tool.lpszText = const_cast<wchar_t *>(L"");
	SendMessageW(status_tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
	// Lines, each its own: a width makes the tip take them as such.
	SendMessageW(status_tip_, TTM_SETMAXTIPWIDTH, 0, kTipWidth);
}

void TForm1::Fit_Outer_Size(UINT dpi)
{
	RECT outer = {0, 0, Scaled(kInsideWidth, dpi), Scaled(kInsideHeight, dpi)};
	dpi_calls_.Add_Frame(outer, kFormStyle, dpi);
	SetWindowPos(Handle, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
		     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Scaled up, the window may run off a small monitor from its designed
// place: it is moved just enough to lie within that monitor's work area.
void TForm1::Keep_On_Screen()
{
	MONITORINFO monitor = {};
	monitor.cbSize = sizeof monitor;
	if (!GetMonitorInfoW(MonitorFromPoint({kLeft, kTop}, MONITOR_DEFAULTTONEAREST), &monitor))
		return;
	const RECT &area = monitor.rcWork;
	RECT outer;
	GetWindowRect(Handle, &outer);
	SetWindowPos(Handle, nullptr,
		     Start_Within(outer.left, outer.right - outer.left, area.left, area.right),
		     Start_Within(outer.top, outer.bottom - outer.top, area.top, area.bottom), 0, 0,
		     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Placed by Place_Controls, at the window's scale.
void TForm1::Create_Controls()
{
	HINSTANCE instance = GetModuleHandleW(nullptr);
	for (const Control_Design &c : kControls)
		this->*c.handle = CreateWindowExW(c.ex_style, c.window_class, c.caption, c.style,
						  0, 0, 0, 0, Handle,
						  reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)),
						  instance, nullptr);
	for (HWND field : {Edit1, Edit2, Edit3})
		SendMessageW(field, EM_SETLIMITTEXT, kFieldLimit, 0);
}

void TForm1::Place_Controls(UINT dpi)
{
	for (const Control_Design &c : kControls)
		SetWindowPos(this->*c.handle, nullptr, Scaled(c.left, dpi), Scaled(c.top, dpi),
			     Scaled(c.width, dpi), Scaled(c.height, dpi),
			     SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::Set_Dpi_Resources(UINT dpi)
{
	HFONT font = Fitted_Font(Handle, dpi);
	for (const Control_Design &c : kControls)
		SendMessageW(this->*c.handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
	HINSTANCE instance = GetModuleHandleW(nullptr);
	auto load_icon = [&](int width, int height) {
		return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_PEMBERLIN),
						     IMAGE_ICON, width, height, 0));
	};
	HICON big = load_icon(dpi_calls_.Metric(SM_CXICON, dpi), dpi_calls_.Metric(SM_CYICON, dpi));
	HICON small =
	    load_icon(dpi_calls_.Metric(SM_CXSMICON, dpi), dpi_calls_.Metric(SM_CYSMICON, dpi));
	SendMessageW(Handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
	SendMessageW(Handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
	// The controls and the frame hold the new ones now.
	Free_Dpi_Resources();
	font_ = font;
	big_icon_ = big;
	small_icon_ = small;
}

void TForm1::Free_Dpi_Resources()
{
	if (font_ != nullptr)
		DeleteObject(font_);
	if (big_icon_ != nullptr)
		DestroyIcon(big_icon_);
	if (small_icon_ != nullptr)
		DestroyIcon(small_icon_);
	font_ = nullptr;
	big_icon_ = small_icon_ = nullptr;
}

void TForm1::On_Command(int id, int notification)
{
	if (id == kEdit3 && (notification == EN_SETFOCUS || notification == EN_KILLFOCUS)) {
		// What the user typed there while it had the focus is its line.
		if (notification == EN_KILLFOCUS)
			status_ = Text_Of(Edit3);
		Show_Status_In_Field();
		return;
	}
	if (notification != BN_CLICKED)
		return;
	if (id == kButton1)
		sequence_.Convert_Clicked();
	else if (id == kButton2)
		sequence_.Exit_Clicked();
}

void TForm1::On_Timer(UINT_PTR id)
{
	auto timer = static_cast<Sequence_Timer>(id - 1);
	// Polling repeats; the others fire once.
	if (timer != Sequence_Timer::poll)
		KillTimer(Handle, id);
	sequence_.Timer_Fired(timer);
}

void TForm1::On_Close()
{
	sequence_.Window_Closing();
	DestroyWindow(Handle);
}

void TForm1::On_Destroy()
{
	PostQuitMessage(0);
}

// A window that is not a dialog forgets its focus when another window comes
// in front, the error box too: it keeps it here and gives it back.
void TForm1::On_Activate(bool active)
{
	if (!active) {
		HWND focus = GetFocus();
		if (IsChild(Handle, focus))
			last_focus_ = focus;
		return;
	}
	SetFocus(IsWindow(last_focus_) && IsWindowEnabled(last_focus_) ? last_focus_ : Handle);
}

void TForm1::On_Dpi_Changed(UINT dpi, const RECT &suggested)
{
	Set_Dpi_Resources(dpi);
	Place_Controls(dpi);
	// Another font and width: another cut. With the focus the field
	// holds the whole line, perhaps as the user is typing it.
	if (GetFocus() != Edit3)
		Show_Status_In_Field();
	SetWindowPos(Handle, nullptr, suggested.left, suggested.top,
		     suggested.right - suggested.left, suggested.bottom - suggested.top,
		     SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT TForm1::On_Ctl_Color(HDC dc, HWND control, UINT message)
{
	// Black on aqua under any colour scheme, as on Linux.
	if (control != Edit3)
		return DefWindowProcW(Handle, message, reinterpret_cast<WPARAM>(dc),
				      reinterpret_cast<LPARAM>(control));
	SetTextColor(dc, kStatusText);
	SetBkColor(dc, kStatusBackground);
	return reinterpret_cast<LRESULT>(status_brush_);
}

bool TForm1::On_Set_Cursor(UINT hit_test)
{
	// Over the inside only: the frame still shows how to resize.
	if (!busy_ || hit_test != HTCLIENT)
		return false;
	// The arrow stays beside the hourglass: Cancel can still be clicked.
	SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
	return true;
}

// Over a path field, the first file dropped gives its path, and the status
// line says so where there were more; anywhere else, nothing happens.
void TForm1::On_Drop_Files(HDROP drop)
{
	POINT at = {};
	DragQueryPoint(drop, &at);
	HWND field = ChildWindowFromPointEx(Handle, at, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
	UINT size = DragQueryFileW(drop, 0, nullptr, 0);
	if ((field == Edit1 || field == Edit2) && size > 0) {
		std::wstring path(size + 1, L'\0');
		path.resize(DragQueryFileW(drop, 0, path.data(), size + 1));
		SetWindowTextW(field, path.c_str());
		UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
		if (count > 1)
			Show_Drop_Note(Several_Dropped_Note(count));
	}
	DragFinish(drop);
}

// The log's lines in the tip belong to the status the note replaces.
void TForm1::Show_Drop_Note(const std::string &note)
{
	Clear_Status();
	Show_Status(note);
	Show_Status_Tip(note);
}

void TForm1::On_Child_Ended(Sequence_Child which, unsigned generation)
{
	Watch &watch = Watch_For(which);
	// Posted before the watch was stopped: not this child's news.
	if (watch.wait == nullptr || generation != watch.generation)
		return;
	Stop_Watching(which);
	sequence_.Child_Ended(which);
}

std::string TForm1::Source() const
{
	return Text_Of(Edit1);
}

std::string TForm1::Output() const
{
	return Text_Of(Edit2);
}

std::string TForm1::Status() const
{
	return GetFocus() == Edit3 ? Text_Of(Edit3) : status_;
}

size_t TForm1::Status_Limit() const
{
	return static_cast<size_t>(SendMessageW(Edit3, EM_GETLIMITTEXT, 0, 0));
}

void TForm1::Clear_Status()
{
	status_.clear();
	SetWindowTextW(Edit3, L"");
	Show_Status_Tip("");
}

void TForm1::Show_Status_Tip(const std::string &tip)
{
	std::wstring text = files::Wide(tip);
	TTTOOLINFOW tool = {};
	tool.cbSize = sizeof tool;
	tool.hwnd = Handle;
	tool.uId = reinterpret_cast<UINT_PTR>(Edit3);
	tool.lpszText = text.data();
	SendMessageW(status_tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TForm1::Show_Status(const std::string &line)
{
	status_ = line;
	Show_Status_In_Field();
}

void TForm1::Show_Status_In_Field()
{
	std::wstring line = files::Wide(status_);
	if (GetFocus() != Edit3)
		line = Elided(Edit3, line);
	SetWindowTextW(Edit3, line.c_str());
	// The beginning says what went wrong; the end may be out of view.
	SendMessageW(Edit3, EM_SETSEL, 0, 0);
	SendMessageW(Edit3, EM_SCROLLCARET, 0, 0);
}

// A disabled control loses the focus to nobody, and then the keyboard
// reaches nothing: the form takes it instead.
void TForm1::Move_Focus_Off(HWND control)
{
	if (GetFocus() == control)
		SetFocus(Handle);
	if (last_focus_ == control)
		last_focus_ = Handle;
}

void TForm1::Show_Convert(bool cancel, bool enabled)
{
	SetWindowTextW(Button1, cancel ? L"&Cancel" : L"&Convert");
	if (!enabled && IsWindowEnabled(Button1) &&
	    (GetFocus() == Button1 || last_focus_ == Button1)) {
		Move_Focus_Off(Button1);
		focus_moved_off_convert_ = true;
	}
	EnableWindow(Button1, enabled);
	// A keyboard user's next Space converts again rather than quitting,
	// unless the focus has been moved on purpose meanwhile.
	if (enabled && focus_moved_off_convert_) {
		if (GetFocus() == Handle)
			SetFocus(Button1);
		else if (last_focus_ == Handle)
			last_focus_ = Button1;
		focus_moved_off_convert_ = false;
	}
}

void TForm1::Disable_Buttons()
{
	Move_Focus_Off(Button1);
	Move_Focus_Off(Button2);
	EnableWindow(Button1, FALSE);
	EnableWindow(Button2, FALSE);
}

void TForm1::Show_Busy(bool busy)
{
	busy_ = busy;
	Refresh_Cursor();
}

// The cursor changes when the mouse next moves, unless the window under it
// is asked now.
void TForm1::Refresh_Cursor()
{
	POINT at;
	if (!GetCursorPos(&at))
		return;
	HWND under = WindowFromPoint(at);
	if (under == Handle || IsChild(Handle, under))
		SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
			     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

void TForm1::Report_Error(const std::string &message)
{
	Pemberlin_Application::Show_Error(Handle, message);
}

void TForm1::Close()
{
	DestroyWindow(Handle);
}

int TForm1::Double_Click_Ms() const
{
	return static_cast<int>(GetDoubleClickTime());
}

void TForm1::Start_Timer(Sequence_Timer timer, int ms)
{
	// Gone, the window has nothing left to time.
	if (Handle == nullptr)
		return;
	SetTimer(Handle, Timer_Id(timer), static_cast<UINT>(ms), nullptr);
}

void TForm1::Stop_Timer(Sequence_Timer timer)
{
	KillTimer(Handle, Timer_Id(timer));
}

TForm1::Watch &TForm1::Watch_For(Sequence_Child which)
{
	return which == Sequence_Child::scasm ? scasm_watch_ : corvane_watch_;
}

// On a thread of the pool: the sequence is the window's thread's alone, so
// only the news goes across.
void CALLBACK TForm1::Child_Signalled(void *context, BOOLEAN)
{
	const Watch *watch = static_cast<const Watch *>(context);
	PostMessageW(watch->window, kChildEnded, static_cast<WPARAM>(watch->which),
		     static_cast<LPARAM>(watch->generation));
}

void TForm1::Watch_Child(Sequence_Child which, const platform::Child &child)
{
	Stop_Watching(which);
	Watch &watch = Watch_For(which);
	watch.window = Handle;
	watch.which = which;
	if (!RegisterWaitForSingleObject(&watch.wait, platform::End_Signal_Of(child), Child_Signalled, &watch,
					 INFINITE, WT_EXECUTEONLYONCE)) {
		watch.wait = nullptr;
		throw Action_Error("Cannot watch for the end of a started program: " +
				   files::Reason(GetLastError()));
	}
}

void TForm1::Stop_Watching(Sequence_Child which)
{
	Watch &watch = Watch_For(which);
	if (watch.wait == nullptr)
		return;
	// Waits for a callback under way, so that none runs after this.
	UnregisterWaitEx(watch.wait, INVALID_HANDLE_VALUE);
	watch.wait = nullptr;
	// Whatever it already posted is dropped on arrival.
	++watch.generation;
}
