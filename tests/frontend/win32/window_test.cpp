// The Windows window, made in this process and driven with messages as a
// user's clicks and keys would send them, headless under Wine. Each test
// pumps the messages itself until what it waits for has happened.
#include "../expected_texts.h"
#include "application.h"
#include "files.h"
#include "form_design.h"
#include "scratch.h"
#include "main.h"
#include "test_fakes.h"
#include "view_texts.h"
#include "window_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using testing_support::Background_Program;
using testing_support::Built_Path;
using testing_support::Read_File;
using testing_support::Read_Text;
using testing_support::Run_Options;
using testing_support::Run_Program;
using testing_support::Scratch_Folder;
using testing_support::Under_Wine;
using testing_support::Utf8_Path;
using test_fakes::Fake;
using testing_support::Write_File;

namespace {

// Made absolute now, while the working folder is still the one the suite was
// started in: the tests change it.
const fs::path kCorvane = Built_Path(CORVANE_PATH);
const fs::path kScasm = Built_Path(SCASM_PATH);
const fs::path kTemplate = Built_Path(TEMPLATE_PATH);
const fs::path kSample = Built_Path(SAMPLE_PATH);
const fs::path kPemberlin = Built_Path(PEMBERLIN_PATH);

// The title every box of this program gets: the suite's file name.
constexpr char kTitle[] = "window_tests";

// Long enough for Wine to start a program or two; only a hang reaches it.
constexpr auto kPatience = std::chrono::seconds(60);

constexpr int kDesignDpi = 96;
// Pixels at 96 DPI that a label leaves free after a caption drawn in a face
// standing in for the designed one.
constexpr int kStandInSpare = 3;

struct Box {
	HWND owner;
	std::string title;
	std::string text;
};

using files::Utf8;
using files::Wide;

// Where a control sits in its parent's client area.
RECT Place_Of(HWND control)
{
	RECT r;
	GetWindowRect(control, &r);
	MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT *>(&r), 2);
	return r;
}

RECT Scaled(int left, int top, int width, int height, UINT dpi)
{
	auto s = [dpi](int v) { return MulDiv(v, static_cast<int>(dpi), kDesignDpi); };
	return {s(left), s(top), s(left) + s(width), s(top) + s(height)};
}

std::string Shown(const RECT &r)
{
	return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
	       std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// The width of the window's big or small icon, or -1 where it has none.
int Icon_Width(HWND window, WPARAM which)
{
	auto icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0));
	ICONINFO info = {};
	if (icon == nullptr || !GetIconInfo(icon, &info))
		return -1;
	BITMAP picture = {};
	GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof picture, &picture);
	if (info.hbmColor)
		DeleteObject(info.hbmColor);
	DeleteObject(info.hbmMask);
	return picture.bmWidth;
}

bool Same_Path(const std::wstring &a, const std::wstring &b)
{
	return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// How many running processes were started from `program`.
int Processes_Of(const fs::path &program)
{
	HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
	if (snapshot == INVALID_HANDLE_VALUE)
		return -1;
	int count = 0;
	PROCESSENTRY32W entry = {};
	entry.dwSize = sizeof entry;
	for (BOOL more = Process32FirstW(snapshot, &entry); more;
	     more = Process32NextW(snapshot, &entry)) {
		HANDLE process =
		    OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
		if (process == nullptr)
			continue;
		wchar_t image[MAX_PATH * 4];
		DWORD size = MAX_PATH * 4;
		if (QueryFullProcessImageNameW(process, 0, image, &size) &&
		    Same_Path(image, program.wstring()))
			++count;
		CloseHandle(process);
	}
	CloseHandle(snapshot);
	return count;
}

class Window_Test : public ::testing::Test {
protected:
	void SetUp() override
	{
		previous_ = fs::current_path();
		fs::current_path(folder.path());
		Pemberlin_Application::Set_Error_Box([this](HWND owner, const std::string &title,
					     const std::string &text) {
			boxes.push_back({owner, title, text});
		});
		form = std::make_unique<TForm1>();
		form->Show(SW_SHOWNORMAL);
	}

	void TearDown() override
	{
		form.reset();
		Pemberlin_Application::Set_Error_Box(nullptr);
		// The window's quit message too, which would end the next
		// test's loops.
		MSG m;
		while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
			;
		fs::current_path(previous_);
	}

	// Delivers messages, as the program's loop does, until `done` holds.
	bool Pump_Until(const std::function<bool()> &done)
	{
		auto deadline = std::chrono::steady_clock::now() + kPatience;
		while (!done()) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			MSG m;
			while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
				if (m.message == WM_QUIT)
					continue;
				if (form->Handle != nullptr && IsDialogMessageW(form->Handle, &m))
					continue;
				TranslateMessage(&m);
				DispatchMessageW(&m);
			}
			MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
		}
		return true;
	}

	void Pump_For(std::chrono::milliseconds time)
	{
		auto until = std::chrono::steady_clock::now() + time;
		Pump_Until([until] { return std::chrono::steady_clock::now() >= until; });
	}

	// The key as the program's loop hands it to the dialog manager.
	bool Press(HWND target, UINT message, WPARAM key)
	{
		LPARAM data = message == WM_SYSCHAR ? (1 << 29) : 1; // Alt held
		MSG m = {target, message, key, data, static_cast<DWORD>(GetMessageTime()), {}};
		return IsDialogMessageW(form->Handle, &m);
	}

	// The assembler and the converter as the window finds them, in the
	// working folder; no assembler where `scasm` is empty.
	void Put_Programs(const fs::path &scasm = kScasm, const fs::path &corvane = kCorvane)
	{
		fs::copy_file(corvane, folder / "Corvane.exe");
		if (!scasm.empty())
			fs::copy_file(scasm, folder / "Scasm.exe");
		fs::copy_file(kTemplate, folder / "Data.dat");
		fs::copy_file(kSample, folder / "sample.asm");
	}

	void Click(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

	bool Idle() const
	{
		return form->Handle != nullptr && IsWindowEnabled(form->Button1) &&
		       Text_Of(form->Button1) == "&Convert";
	}

	UINT Dpi() const { return GetDpiForWindow(form->Handle); }

	// Where the keyboard's focus is in the form. Another program may have
	// taken the desktop meanwhile (Wine hands a console program's host a
	// turn as it starts): the form gives the focus back where it was when
	// it comes to the front again.
	HWND Focus()
	{
		if (GetActiveWindow() != form->Handle) {
			SetForegroundWindow(form->Handle);
			SetActiveWindow(form->Handle);
		}
		return GetFocus();
	}

	Scratch_Folder folder;
	std::unique_ptr<TForm1> form;
	std::vector<Box> boxes;

private:
	fs::path previous_;
};

// --- The form, as designed -------------------------------------------------

// The form's handle of the control the design names.
HWND Control_Of(const TForm1 &form, std::string_view name)
{
	const std::pair<const char *, HWND TForm1::*> handles[] = {
		{"Label1", &TForm1::Label1},
		{"Label2", &TForm1::Label2},
		{"Label3", &TForm1::Label3},
		{"Label4", &TForm1::Label4},
		{"Edit1", &TForm1::Edit1},
		{"Edit2", &TForm1::Edit2},
		{"Edit3", &TForm1::Edit3},
		{"Button1", &TForm1::Button1},
		{"Button2", &TForm1::Button2},
	};
	for (const auto &[handle_name, handle] : handles)
		if (name == handle_name)
			return form.*handle;
	return nullptr;
}

RECT Designed_Place(const char *name, UINT dpi)
{
	const form_design::Control &c = form_design::Control_Named(name);
	return Scaled(c.left, c.top, c.width, c.height, dpi);
}

COLORREF Rgb_Of(form_design::Colour colour)
{
	return RGB(colour.red, colour.green, colour.blue);
}

class Form_Controls : public Window_Test,
		      public ::testing::WithParamInterface<form_design::Control> {};

TEST_P(Form_Controls, StandWhereDesignedWithTheirCaptionAndFont)
{
	const form_design::Control &row = GetParam();
	HWND control = Control_Of(*form, row.name);
	ASSERT_NE(control, nullptr);
	wchar_t window_class[64] = {};
	GetClassNameW(control, window_class, 64);
	const char *designed_class = form_design::Per_Kind(row.kind, "Static", "Edit", "Button");
	EXPECT_TRUE(Same_Path(window_class, Wide(designed_class))) << Utf8(window_class);
	EXPECT_EQ(Shown(Place_Of(control)), Shown(Designed_Place(row.name, Dpi())));
	EXPECT_EQ(Text_Of(control), row.caption);

	auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
	LOGFONTW design = {};
	ASSERT_EQ(GetObjectW(font, sizeof design, &design), static_cast<int>(sizeof design));
	EXPECT_EQ(Utf8(design.lfFaceName), form_design::kFontFace);

	// Drawn in that font, the caption fits the control.
	std::wstring caption = Wide(row.caption);
	std::erase(caption, L'&');
	HDC dc = GetDC(control);
	HGDIOBJ previous = SelectObject(dc, font);
	SIZE size = {};
	GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
	wchar_t face[LF_FACESIZE] = {};
	GetTextFaceW(dc, LF_FACESIZE, face);
	SelectObject(dc, previous);
	ReleaseDC(control, dc);
	RECT inside;
	GetClientRect(control, &inside);
	EXPECT_LE(size.cx, inside.right);
	// A face standing in for the designed one may draw wider than it
	// measures, as Wine's over X11 does by a pixel or two: a label leaves
	// such a caption room to spare.
	if (row.kind == form_design::Kind::label && !Same_Path(face, Wide(form_design::kFontFace))) {
		EXPECT_GE(inside.right - size.cx,
			  MulDiv(kStandInSpare, static_cast<int>(Dpi()), kDesignDpi))
		    << Utf8(face);
	}
}

INSTANTIATE_TEST_SUITE_P(
    Window, Form_Controls, ::testing::ValuesIn(form_design::controls),
    [](const ::testing::TestParamInfo<form_design::Control> &info) { return info.param.name; });

constexpr char kNoFace[] = "Wine has no MS Sans Serif: the face standing in for it draws "
			  "wider, and the font is brought down until the captions fit";

TEST_F(Window_Test, FontIsEightPointsWhereTheDesignedFaceIsThere)
{
	if (Under_Wine())
		GTEST_SKIP() << kNoFace;
	for (HWND control : {form->Label1, form->Label4, form->Edit1, form->Button1, form->Edit3}) {
		auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
		LOGFONTW design = {};
		ASSERT_NE(GetObjectW(font, sizeof design, &design), 0);
		EXPECT_EQ(design.lfHeight,
			  -MulDiv(form_design::kFontPoints, static_cast<int>(Dpi()), 72));
	}
}

TEST_F(Window_Test, OpensWhereDesignedWithItsCaptionResizable)
{
	auto s = [this](int v) { return MulDiv(v, static_cast<int>(Dpi()), kDesignDpi); };
	RECT inside;
	GetClientRect(form->Handle, &inside);
	EXPECT_EQ(Shown(inside), Shown(Scaled(0, 0, form_design::kInsideWidth,
					      form_design::kInsideHeight, Dpi())));
	RECT r;
	GetWindowRect(form->Handle, &r);
	EXPECT_EQ(r.left, form_design::kLeft);
	EXPECT_EQ(r.top, form_design::kTop);
	// Wine draws the classic frame, the one the form was designed in;
	// Windows 10's is wider.
	if (Under_Wine()) {
		RECT outside = {form_design::kLeft, form_design::kTop,
				form_design::kLeft + s(form_design::kOutsideWidth),
				form_design::kTop + s(form_design::kOutsideHeight)};
		EXPECT_EQ(Shown(r), Shown(outside));
	}
	EXPECT_EQ(Text_Of(form->Handle), form_design::kCaption);
	LONG style = GetWindowLongW(form->Handle, GWL_STYLE);
	EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);

	// Made larger, the controls stay where they are.
	RECT before = Place_Of(form->Button2);
	SetWindowPos(form->Handle, nullptr, 0, 0, s(600), s(400), SWP_NOMOVE | SWP_NOZORDER);
	EXPECT_EQ(Shown(Place_Of(form->Button2)), Shown(before));
}

TEST_F(Window_Test, TabGoesThroughTheFieldsAndButtonsInTheDesignedOrder)
{
	const auto &order = form_design::kTabOrder;
	EXPECT_EQ(Focus(), Control_Of(*form, order[0]));
	HWND at = Control_Of(*form, order[0]);
	for (size_t i = 1; i <= std::size(order); i++) {
		at = GetNextDlgTabItem(form->Handle, at, FALSE);
		EXPECT_EQ(at, Control_Of(*form, order[i % std::size(order)])) << i;
	}
	// As Tab does it: through the dialog manager.
	Press(form->Edit1, WM_KEYDOWN, VK_TAB);
	EXPECT_EQ(Focus(), form->Edit2);
}

TEST_F(Window_Test, StatusLineIsFlatEditableBlackOnAqua)
{
	HWND status = Control_Of(*form, form_design::kStatusLine);
	LONG style = GetWindowLongW(status, GWL_STYLE);
	LONG ex_style = GetWindowLongW(status, GWL_EXSTYLE);
	EXPECT_EQ(style & WS_BORDER, 0);
	EXPECT_EQ(ex_style & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), 0);
	EXPECT_EQ(style & ES_READONLY, 0);
	// The other fields are framed.
	for (const form_design::Control &c : form_design::controls) {
		HWND field = Control_Of(*form, c.name);
		if (c.kind == form_design::Kind::field && field != status) {
			EXPECT_NE(GetWindowLongW(field, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0) << c.name;
		}
	}

	// An editable field asks for its colours as a field, not as a static one.
	HDC dc = GetDC(status);
	auto brush = reinterpret_cast<HBRUSH>(SendMessageW(form->Handle, WM_CTLCOLOREDIT,
							   reinterpret_cast<WPARAM>(dc),
							   reinterpret_cast<LPARAM>(status)));
	EXPECT_EQ(GetTextColor(dc), Rgb_Of(form_design::kStatusText));
	EXPECT_EQ(GetBkColor(dc), Rgb_Of(form_design::kStatusBackground));
	ReleaseDC(status, dc);
	LOGBRUSH fill = {};
	ASSERT_NE(GetObjectW(brush, sizeof fill, &fill), 0);
	EXPECT_EQ(fill.lbColor, Rgb_Of(form_design::kStatusBackground));
}

// As on Linux: what is typed there shows, and nothing else changes.
TEST_F(Window_Test, TypingIntoTheStatusLineChangesItsTextAlone)
{
	SetFocus(form->Edit3);
	for (wchar_t typed : std::wstring(L"typed"))
		SendMessageW(form->Edit3, WM_CHAR, typed, 1);
	EXPECT_EQ(Text_Of(form->Edit3), "typed");
	EXPECT_EQ(Text_Of(form->Edit1), "");
	EXPECT_EQ(Text_Of(form->Edit2), "");
	EXPECT_TRUE(Idle());
	EXPECT_TRUE(boxes.empty()) << boxes.front().text;
}

// What was typed there is its line once the focus leaves, shown as a
// status line is, and whole again with the focus.
struct Typed_Row {
	const char *name;
	std::string typed;
	bool cut; // shown with "…" without the focus
};

class Typed_Status : public Window_Test, public ::testing::WithParamInterface<Typed_Row> {};

TEST_P(Typed_Status, StaysWhenTheFocusLeaves)
{
	const Typed_Row &row = GetParam();
	SetFocus(form->Edit3);
	for (wchar_t typed : files::Wide(row.typed))
		SendMessageW(form->Edit3, WM_CHAR, typed, 1);

	SetFocus(form->Edit1);
	ASSERT_NE(GetFocus(), form->Edit3);
	EXPECT_EQ(Status_Field_Fault(form->Edit3, row.typed), "");
	EXPECT_EQ(Text_Of(form->Edit3) != row.typed, row.cut);
	SetFocus(form->Edit3);
	EXPECT_EQ(Text_Of(form->Edit3), row.typed);
}

INSTANTIATE_TEST_SUITE_P(
    Window, Typed_Status,
    ::testing::Values(Typed_Row{"AWord", "my note", false},
		      Typed_Row{"WiderThanTheField", std::string(200, 'n'), true}),
    [](const ::testing::TestParamInfo<Typed_Row> &info) { return std::string(info.param.name); });

TEST_F(Window_Test, FieldsHoldAsMuchAsOnLinux)
{
	for (HWND field : {form->Edit1, form->Edit2, form->Edit3})
		EXPECT_EQ(SendMessageW(field, EM_GETLIMITTEXT, 0, 0), 32767);
}

TEST_F(Window_Test, HasABigAndASmallIcon)
{
	struct {
		WPARAM which;
		int metric;
	} icons[] = {{ICON_BIG, SM_CXICON}, {ICON_SMALL, SM_CXSMICON}};
	for (auto [which, metric] : icons) {
		EXPECT_EQ(Icon_Width(form->Handle, which), GetSystemMetricsForDpi(metric, Dpi()))
		    << which;
	}
}

// Nothing would show it better than a box: an empty form refuses Convert.
TEST_F(Window_Test, EnterAndEscapePressNoButton)
{
	for (HWND focus : {form->Edit1, form->Button1, form->Button2}) {
		SetFocus(focus);
		Press(focus, WM_KEYDOWN, VK_RETURN);
		Press(focus, WM_KEYDOWN, VK_ESCAPE);
	}
	Pump_For(std::chrono::milliseconds(50));
	EXPECT_TRUE(boxes.empty()) << boxes.front().text;
	EXPECT_NE(form->Handle, nullptr);
}

struct Button_Row {
	const char *name;
	int id;	      // the button's, as its clicks reach the form
	char alt_key; // pressed with Alt and this letter, or by its id where 0
	bool exits;   // Exit's action, else Convert's
};

class Buttons : public Window_Test, public ::testing::WithParamInterface<Button_Row> {};

// Convert on an empty form is refused in a box; Exit deletes Test.bgl and
// closes the window.
TEST_P(Buttons, DoWhatTheySay)
{
	const Button_Row &row = GetParam();
	HWND button = GetDlgItem(form->Handle, row.id);
	EXPECT_EQ(Text_Of(button), row.exits ? "&Exit" : "&Convert");
	Write_File(folder / "Test.bgl", std::string("old"));
	if (row.alt_key)
		Press(form->Edit1, WM_SYSCHAR, row.alt_key);
	else
		SendMessageW(form->Handle, WM_COMMAND, MAKEWPARAM(row.id, BN_CLICKED),
			     reinterpret_cast<LPARAM>(button));
	if (row.exits) {
		Pump_Until([this] { return form->Handle == nullptr || !boxes.empty(); });
		EXPECT_EQ(form->Handle, nullptr);
		EXPECT_FALSE(fs::exists(folder / "Test.bgl"));
		EXPECT_TRUE(boxes.empty()) << boxes.front().text;
	} else {
		ASSERT_EQ(boxes.size(), 1u);
		EXPECT_EQ(boxes[0].text, expected::kNoSource);
		EXPECT_NE(form->Handle, nullptr);
		EXPECT_TRUE(fs::exists(folder / "Test.bgl"));
	}
}

INSTANTIATE_TEST_SUITE_P(
    Window, Buttons,
    ::testing::Values(Button_Row{"ConvertById", TForm1::kButton1, 0, false},
		      Button_Row{"ConvertByAltC", TForm1::kButton1, 'c', false},
		      Button_Row{"ExitById", TForm1::kButton2, 0, true},
		      Button_Row{"ExitByAltE", TForm1::kButton2, 'e', true}),
    [](const ::testing::TestParamInfo<Button_Row> &info) { return info.param.name; });

TEST_F(Window_Test, NewScaleRescalesFontAndControlsAndTakesTheSuggestedRectangle)
{
	constexpr UINT kDpi = 144;
	RECT suggested = {300, 200, 300 + 503, 200 + 255};
	LOGFONTW before = {};
	ASSERT_NE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(form->Label1, WM_GETFONT, 0, 0)),
			     sizeof before, &before), 0);
	SendMessageW(form->Handle, WM_DPICHANGED, MAKEWPARAM(kDpi, kDpi),
		     reinterpret_cast<LPARAM>(&suggested));
	RECT r;
	GetWindowRect(form->Handle, &r);
	EXPECT_EQ(Shown(r), Shown(suggested));
	EXPECT_EQ(Shown(Place_Of(form->Button2)), Shown(Designed_Place("Button2", kDpi)));
	EXPECT_EQ(Shown(Place_Of(form->Edit3)), Shown(Designed_Place("Edit3", kDpi)));
	for (HWND control : {form->Label1, form->Edit1, form->Button1, form->Edit3}) {
		auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
		LOGFONTW design = {};
		ASSERT_NE(GetObjectW(font, sizeof design, &design), 0);
		EXPECT_LT(design.lfHeight, before.lfHeight);
		// 8 points at 144 pixels an inch, where nothing had to be fitted.
		if (!Under_Wine()) {
			EXPECT_EQ(design.lfHeight, -16);
		}
	}
}

// Another scale brings another font and width: a line cut for the old
// ones would run past the field's margins, or stop short of them.
TEST_F(Window_Test, NewScaleCutsTheStatusLineAgain)
{
	constexpr UINT kDpi = 144;
	RECT suggested = {300, 200, 300 + 503, 200 + 255};
	const std::string line(200, 'n');
	SetFocus(form->Edit3);
	for (wchar_t typed : files::Wide(line))
		SendMessageW(form->Edit3, WM_CHAR, typed, 1);
	SetFocus(form->Edit1);
	ASSERT_NE(Text_Of(form->Edit3), line);

	SendMessageW(form->Handle, WM_DPICHANGED, MAKEWPARAM(kDpi, kDpi),
		     reinterpret_cast<LPARAM>(&suggested));
	EXPECT_EQ(Status_Field_Fault(form->Edit3, line), "");
	EXPECT_NE(Text_Of(form->Edit3), line);

	// With the focus the field holds what is being typed, whatever the
	// scale; its caret stands at the line's start.
	SetFocus(form->Edit3);
	SendMessageW(form->Edit3, WM_CHAR, L'!', 1);
	suggested = {300, 200, 300 + 335, 200 + 170};
	SendMessageW(form->Handle, WM_DPICHANGED, MAKEWPARAM(kDesignDpi, kDesignDpi),
		     reinterpret_cast<LPARAM>(&suggested));
	EXPECT_EQ(Text_Of(form->Edit3), "!" + line);
}

// --- Where the calls of later Windows versions are missing ------------------

// The scale a stand-in for GetDpiForWindow gives.
UINT fake_window_dpi = kDesignDpi;

UINT WINAPI Fake_Dpi_For_Window(HWND)
{
	return fake_window_dpi;
}

// Windows 7 and 8: none of the calls of Windows 10 1607.
FARPROC Nothing_Later(const char *)
{
	return nullptr;
}

// The frame stays the one the system draws, at its own scale, as on
// Windows 7: only the inside and the icons take the stand-in's.
FARPROC With_Fake_Window_Dpi(const char *name)
{
	std::string_view call = name;
	if (call == "GetDpiForWindow")
		return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(Fake_Dpi_For_Window));
	if (call == "AdjustWindowRectExForDpi")
		return nullptr;
	return Dpi_Calls::Find_In_User32(name);
}

UINT System_Dpi()
{
	HDC screen = GetDC(nullptr);
	UINT dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
	ReleaseDC(nullptr, screen);
	return dpi;
}

// A window made anew with the calls its lookup finds.
class Looked_Up : public Window_Test {
protected:
	void Make_Form(Dpi_Calls::Lookup lookup, UINT window_dpi)
	{
		form.reset();
		fake_window_dpi = window_dpi;
		TForm1::Set_Dpi_Lookup(lookup);
		form = std::make_unique<TForm1>();
		form->Show(SW_SHOWNORMAL);
	}

	void TearDown() override
	{
		TForm1::Set_Dpi_Lookup(nullptr);
		Window_Test::TearDown();
	}
};

struct Scale_Row {
	const char *name;
	Dpi_Calls::Lookup lookup;
	UINT window_dpi; // what the stand-in gives; 0 where the calls are missing
};

class Scales : public Looked_Up, public ::testing::WithParamInterface<Scale_Row> {
};

TEST_P(Scales, SizeAndPlaceTheWindowAtTheScaleFound)
{
	const Scale_Row &row = GetParam();
	Make_Form(row.lookup, row.window_dpi);
	ASSERT_NE(form->Handle, nullptr);
	const UINT dpi = row.window_dpi ? row.window_dpi : System_Dpi();

	RECT inside;
	GetClientRect(form->Handle, &inside);
	EXPECT_EQ(Shown(inside), Shown(Scaled(0, 0, 327, 143, dpi)));
	EXPECT_EQ(Shown(Place_Of(form->Button2)), Shown(Scaled(248, 96, 75, 25, dpi)));
	RECT r;
	GetWindowRect(form->Handle, &r);
	EXPECT_EQ(r.left, 200);
	EXPECT_EQ(r.top, 108);
	EXPECT_EQ(Icon_Width(form->Handle, ICON_SMALL), row.window_dpi
							   ? GetSystemMetricsForDpi(SM_CXSMICON, dpi)
							   : GetSystemMetrics(SM_CXSMICON));
}

INSTANTIATE_TEST_SUITE_P(
    Window, Scales,
    ::testing::Values(Scale_Row{"LaterCallsMissing", Nothing_Later, 0},
		      Scale_Row{"WindowScaleLookedUp", With_Fake_Window_Dpi, 144}),
    [](const ::testing::TestParamInfo<Scale_Row> &info) { return info.param.name; });

// --- A monitor too small for the window at its scale -------------------------

// Where one side of the window ends up.
enum class Side { designed, at_area_start, at_area_end, elsewhere };

struct Small_Monitor_Row {
	const char *name;
	int percent; // the inside's width, in hundredths of the work area's
	Side across; // its left edge, or its right one at the area's end
	Side down;   // its top edge, or its bottom one at the area's end
};

// Where a side of `length` from `start` stands against `designed` and the
// area from `area_start` to `area_end`.
Side Side_Of(int start, int length, int designed, int area_start, int area_end)
{
	if (start == designed && start + length <= area_end)
		return Side::designed;
	if (start == area_start)
		return Side::at_area_start;
	return start + length == area_end ? Side::at_area_end : Side::elsewhere;
}

class Small_Monitors : public Looked_Up,
		       public ::testing::WithParamInterface<Small_Monitor_Row> {
};

TEST_P(Small_Monitors, MoveTheWindowJustEnoughToLieWithinTheWorkArea)
{
	const Small_Monitor_Row &row = GetParam();
	MONITORINFO monitor = {};
	monitor.cbSize = sizeof monitor;
	ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint({200, 108}, MONITOR_DEFAULTTONEAREST),
				    &monitor));
	const RECT area = monitor.rcWork;
	// A scale at which the window is as wide as asked.
	Make_Form(With_Fake_Window_Dpi,
		  static_cast<UINT>(MulDiv(area.right - area.left, row.percent * kDesignDpi, 100 * 327)));
	RECT r;
	GetWindowRect(form->Handle, &r);
	EXPECT_EQ(Side_Of(r.left, r.right - r.left, 200, area.left, area.right), row.across)
	    << Shown(r) << " in " << Shown(area);
	EXPECT_EQ(Side_Of(r.top, r.bottom - r.top, 108, area.top, area.bottom), row.down)
	    << Shown(r) << " in " << Shown(area);
}

// Wine's screen is 1024 by 768: at one and a half times its width, the
// window is too tall to open at 108 as well.
INSTANTIATE_TEST_SUITE_P(
    Window, Small_Monitors,
    ::testing::Values(
	Small_Monitor_Row{"RunsOffTheRight", 90, Side::at_area_end, Side::designed},
	Small_Monitor_Row{"WiderThanTheArea", 150, Side::at_area_start, Side::at_area_end}),
    [](const ::testing::TestParamInfo<Small_Monitor_Row> &info) { return info.param.name; });

// --- The conversion ---------------------------------------------------------

std::string Repeated(const std::string &text, size_t times)
{
	std::string repeated;
	for (size_t i = 0; i < times; ++i)
		repeated += text;
	return repeated;
}

struct Assembler_Row {
	const char *name;
	fs::path program;
	std::string log = ""; // the log a fake writes, where it is told one
};

class Conversions : public Window_Test, public ::testing::WithParamInterface<Assembler_Row> {
};

TEST_P(Conversions, ShowTheLogLineAndWriteWhatCorvaneWrites)
{
	Put_Programs(GetParam().program);
	if (!GetParam().log.empty())
		Write_File(folder / "fake-log", GetParam().log);
	form->Set_Source("sample.asm");
	form->Set_Output("out.mdl");
	Click(form->Button1);
	ASSERT_TRUE(Pump_Until([this] { return Idle() && fs::exists(folder / "out.mdl"); }));
	EXPECT_TRUE(boxes.empty()) << boxes.front().text;

	// Clicked, Convert had the focus; the run gives it back.
	EXPECT_EQ(Focus(), form->Button1);

	std::optional<std::string> log = Read_Text(folder / "Scaerror.log");
	ASSERT_TRUE(log);
	const std::string line = log->substr(0, log->find('\r'));
	EXPECT_EQ(Status_Field_Fault(form->Edit3, line), "");
	// From its beginning, which says what went wrong.
	EXPECT_EQ(SendMessageW(form->Edit3, EM_GETFIRSTVISIBLELINE, 0, 0), 0)
	    << "the status line is scrolled";
	// With the focus, all of it can be read on; without, it is cut again.
	SetFocus(form->Edit3);
	EXPECT_EQ(Text_Of(form->Edit3), line);
	SetFocus(form->Button1);
	EXPECT_EQ(Status_Field_Fault(form->Edit3, line), "");

	Run_Options options;
	options.folder = folder.path();
	auto direct = Run_Program(Utf8((folder / "Corvane.exe").wstring()), {"test.bgl", "direct.mdl"},
				  options);
	ASSERT_EQ(direct.status, 0) << direct.failure << direct.output;
	EXPECT_EQ(Read_File(folder / "out.mdl"), Read_File(folder / "direct.mdl"));
	// Refused nothing later either: Convert converts again.
	Click(form->Button1);
	EXPECT_TRUE(Pump_Until([this] { return Idle(); }));
	EXPECT_TRUE(boxes.empty()) << boxes.front().text;
}

// The stand-in, and one that holds each file open a while, unshared, once
// with a first line far wider than the status line, and once with one of
// characters past U+FFFF, two UTF-16 units each, which the cut before "…"
// must never part.
INSTANTIATE_TEST_SUITE_P(
    Window, Conversions,
    ::testing::Values(Assembler_Row{"StandIn", kScasm},
		      Assembler_Row{"SlowWriter", Utf8_Path(Fake("scasm_late"))},
		      Assembler_Row{"LogLineWiderThanTheStatusLine", Utf8_Path(Fake("scasm_late")),
				    "Error: " + std::string(300, 'x') + "\r\n"},
		      Assembler_Row{"LogLineOfCharactersPastFFFF", Utf8_Path(Fake("scasm_late")),
				    "Error: " + Repeated("\U0001F600", 200) + "\r\n"}),
    [](const ::testing::TestParamInfo<Assembler_Row> &info) { return info.param.name; });

// The tip over the status line, as the form's tooltip holds it; "" where
// there is no tooltip at all.
std::string Tip_Of(const TForm1 &form)
{
	struct Search {
		HWND owner;
		HWND tip;
	} search = {form.Handle, nullptr};
	EnumThreadWindows(
	    GetCurrentThreadId(),
	    [](HWND window, LPARAM data) -> BOOL {
		    auto *found = reinterpret_cast<Search *>(data);
		    wchar_t name[64] = {};
		    GetClassNameW(window, name, 64);
		    if (GetWindow(window, GW_OWNER) != found->owner ||
			!Same_Path(name, TOOLTIPS_CLASSW))
			    return TRUE;
		    found->tip = window;
		    return FALSE;
	    },
	    reinterpret_cast<LPARAM>(&search));
	if (search.tip == nullptr)
		return "";
	std::wstring text(8192, L'\0');
	TTTOOLINFOW tool = {};
	tool.cbSize = sizeof tool;
	tool.hwnd = form.Handle;
	tool.uId = reinterpret_cast<UINT_PTR>(form.Edit3);
	tool.lpszText = text.data();
	SendMessageW(search.tip, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
	text.resize(wcslen(text.c_str()));
	return Utf8(text);
}

// Pointing at the status line shows the log's further lines, the
// assembler's warnings and errors; the sequence's own table says how they
// are read.
TEST_F(Window_Test, StatusTipShowsTheLogsFirstLines)
{
	Put_Programs(Utf8_Path(Fake("scasm_late")));
	Write_File(folder / "fake-log", "3 bytes\r\nwarning: line 2\r\n" + std::string(200, 'w') + "\r\n");
	form->Set_Source("sample.asm");
	form->Set_Output("out.mdl");
	Click(form->Button1);
	ASSERT_TRUE(Pump_Until([this] { return Idle() && fs::exists(folder / "out.mdl"); }));

	EXPECT_EQ(Text_Of(form->Edit3), "3 bytes");
	EXPECT_EQ(Tip_Of(*form), "3 bytes\nwarning: line 2\n" + std::string(159, 'w') + "\u2026");
	// The next run starts with neither.
	fs::copy_file(Utf8_Path(Fake("scasm_silent")), folder / "Scasm.exe",
		      fs::copy_options::overwrite_existing);
	Click(form->Button1);
	ASSERT_TRUE(Pump_Until([this] { return !boxes.empty(); }));
	EXPECT_EQ(Text_Of(form->Edit3), "");
	EXPECT_EQ(Tip_Of(*form), "");
}

// What others write reaches the status line, its tip and the box whole and
// as text, controls shown rather than obeyed; the sequence's own table has
// every case.
struct Words_Row {
	const char *name;
	const char *scasm;
	const char *file; // what the fake writes out
	std::string words;
	std::string box;
	std::string status;
	std::string tip;
	// Wider than the field, which shows it cut with "…".
	bool status_cut = false;
};

class Outside_Words : public Window_Test, public ::testing::WithParamInterface<Words_Row> {};

TEST_P(Outside_Words, AreShownWholeAsText)
{
	const Words_Row &row = GetParam();
	Put_Programs(Utf8_Path(Fake(row.scasm)));
	Write_File(folder / row.file, row.words);
	form->Set_Source("sample.asm");
	form->Set_Output("out.mdl");
	Click(form->Button1);
	ASSERT_TRUE(Pump_Until([this] { return !boxes.empty() && Idle(); }));

	EXPECT_EQ(boxes[0].text, row.box);
	if (row.status_cut) {
		EXPECT_NE(Text_Of(form->Edit3), row.status) << "shown whole";
		EXPECT_EQ(Status_Field_Fault(form->Edit3, row.status), "");
	} else {
		EXPECT_EQ(Text_Of(form->Edit3), row.status);
	}
	EXPECT_EQ(Tip_Of(*form), row.tip);
}

using namespace std::string_literals;
INSTANTIATE_TEST_SUITE_P(
    Window, Outside_Words,
    ::testing::Values(
	Words_Row{"ZeroByteInTheAssemblersWords", "fails_saying", "fake-output",
		  "first line\nsecond \0 with a zero\nthird: the real error is here\n"s,
		  expected::Box({expected::kNoLog, expected::Exit_Status_Then(3), "first line",
				 "second ^@ with a zero", "third: the real error is here."}),
		  "", ""},
	Words_Row{"ControlsInTheLog", "scasm_log_only", "fake-log",
		  "\x1b[2Jtitle\x07\r\nsecond \xc2\x9b\r\n",
		  expected::Box({expected::No_Bgl("^[[2Jtitle^G"), expected::Exit_Status(1)}),
		  "^[[2Jtitle^G", "^[[2Jtitle^G\nsecond M-^["},
	// Format characters would reorder or break the line where they stand.
	Words_Row{"FormatCharactersInTheLog", "scasm_log_only", "fake-log",
		  "open \u202egpj.exe\u2028next\r\nsecond \u2067x\u2069\ufeff\r\n",
		  expected::Box({expected::No_Bgl("open <U+202E>gpj.exe<U+2028>next"),
				 expected::Exit_Status(1)}),
		  "open <U+202E>gpj.exe<U+2028>next",
		  "open <U+202E>gpj.exe<U+2028>next\nsecond <U+2067>x<U+2069><U+FEFF>"},
	Words_Row{"FormatCharactersInTheAssemblersWords", "fails_saying", "fake-output",
		  "name \u202egpj.exe\u200b \U000e0041\n",
		  expected::Box({expected::kNoLog, expected::Exit_Status_Then(3),
				 "name <U+202E>gpj.exe<U+200B> <U+E0041>."}),
		  "", ""},
	// The box names the line whole, however the field shows it.
	Words_Row{"LogLineWiderThanTheField", "scasm_log_only", "fake-log",
		  "cannot open source file " + std::string(80, 'x') + ".asm\r\n",
		  expected::Box({expected::No_Bgl("cannot open source file " + std::string(80, 'x') +
						  ".asm"),
				 expected::Exit_Status(1)}),
		  "cannot open source file " + std::string(80, 'x') + ".asm",
		  "cannot open source file " + std::string(80, 'x') + ".asm", true}),
    [](const ::testing::TestParamInfo<Words_Row> &info) { return std::string(info.param.name); });

constexpr char kEarlierStatus[] = "earlier status";

// Files dropped from Explorer, as the shell hands them over.
HDROP Make_Drop(POINT at, const std::vector<std::wstring> &files)
{
	size_t chars = 1;
	for (const std::wstring &file : files)
		chars += file.size() + 1;
	HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
	auto *drop = static_cast<DROPFILES *>(GlobalLock(memory));
	drop->pFiles = sizeof(DROPFILES);
	drop->pt = at;
	drop->fWide = TRUE;
	auto *names = reinterpret_cast<wchar_t *>(drop + 1);
	for (const std::wstring &file : files) {
		wcscpy(names, file.c_str());
		names += file.size() + 1;
	}
	GlobalUnlock(memory);
	return static_cast<HDROP>(memory);
}

struct Drop_Row {
	const char *name;
	const char *on; // the control under the drop
	std::vector<std::wstring> files;
	const char *text; // what the path fields then hold, Edit1's and Edit2's
	const char *output;
	// What the status line then shows.
	const char *status = kEarlierStatus;
};

class Drops : public Window_Test, public ::testing::WithParamInterface<Drop_Row> {};

TEST_P(Drops, GiveAPathOnAPathField)
{
	const Drop_Row &row = GetParam();
	form->Set_Source("typed.asm");
	form->Set_Output("typed.mdl");
	SetWindowTextW(form->Edit3, Wide(kEarlierStatus).c_str());
	HWND target = Control_Of(*form, row.on);
	std::string under = Text_Of(target);
	RECT place = {};
	GetWindowRect(target, &place);
	POINT at = {(place.left + place.right) / 2, (place.top + place.bottom) / 2};
	ScreenToClient(form->Handle, &at);

	SendMessageW(form->Handle, WM_DROPFILES,
		     reinterpret_cast<WPARAM>(Make_Drop(at, row.files)), 0);

	EXPECT_EQ(Text_Of(form->Edit1), row.text);
	EXPECT_EQ(Text_Of(form->Edit2), row.output);
	EXPECT_EQ(Text_Of(form->Edit3), row.status);
	// A note shows whole in its tip, as in Qt.
	if (std::string_view(row.status) != kEarlierStatus) {
		EXPECT_EQ(Tip_Of(*form), row.status);
	}
	// Only a path field takes a path: a label or a button keeps its caption.
	if (target != form->Edit1 && target != form->Edit2 && target != form->Edit3) {
		EXPECT_EQ(Text_Of(target), under);
	}
}

INSTANTIATE_TEST_SUITE_P(
    Window, Drops,
    ::testing::Values(
	Drop_Row{"AFileOnTheSource", "Edit1", {L"C:\\models\\ship.asm"}, "C:\\models\\ship.asm",
		 "typed.mdl"},
	Drop_Row{"AFileOnTheOutput", "Edit2", {L"C:\\models\\ship.mdl"}, "typed.asm",
		 "C:\\models\\ship.mdl"},
	// Of several, the first, and the status line says so.
	Drop_Row{"TwoFilesTheFirst", "Edit1", {L"C:\\models\\ship.asm", L"C:\\models\\boat.asm"},
		 "C:\\models\\ship.asm", "typed.mdl",
		 "2 files were dropped: this field takes the first"},
	Drop_Row{"ThreeFilesOnTheOutputTheFirst", "Edit2",
		 {L"C:\\models\\ship.mdl", L"C:\\models\\boat.mdl", L"C:\\models\\raft.mdl"},
		 "typed.asm", "C:\\models\\ship.mdl",
		 "3 files were dropped: this field takes the first"},
	Drop_Row{"BeyondTheCodePage", "Edit1", {L"C:\\mod\u00e8les\\\u8239.asm"},
		 "C:\\mod\u00e8les\\\u8239.asm", "typed.mdl"},
	// Elsewhere, nothing changes.
	Drop_Row{"OnALabel", "Label1", {L"C:\\models\\ship.asm"}, "typed.asm", "typed.mdl"},
	Drop_Row{"TwoFilesOnALabel", "Label1", {L"C:\\models\\ship.asm", L"C:\\models\\boat.asm"},
		 "typed.asm", "typed.mdl"},
	Drop_Row{"OnTheStatusLine", "Edit3", {L"C:\\models\\ship.asm"}, "typed.asm", "typed.mdl"},
	Drop_Row{"OnConvert", "Button1", {L"C:\\models\\ship.asm"}, "typed.asm", "typed.mdl"}),
    [](const ::testing::TestParamInfo<Drop_Row> &info) { return info.param.name; });

struct Refusal_Row {
	const char *name;
	fs::path scasm; // put in place as Scasm.exe, if any
	fs::path corvane; // put in place as Corvane.exe
	const char *source;
	const char *output;
	std::string text; // how the box's text starts
	const char *named; // a part it must hold, or ""
};

// Ten lines of 160 characters, each marked as cut, and a mark for the
// lines left out.
const std::string kChattyShown = [] {
	std::string shown;
	for (int i = 0; i < 10; i++)
		shown += std::string(159, 'x') + "\u2026\n";
	return shown + "\u2026.";
}();

class Refusals : public Window_Test, public ::testing::WithParamInterface<Refusal_Row> {
};

TEST_P(Refusals, ReachTheErrorBoxTitledWithTheProgramsName)
{
	const Refusal_Row &row = GetParam();
	Put_Programs(row.scasm, row.corvane);
	form->Set_Source(row.source);
	form->Set_Output(row.output);
	Click(form->Button1);
	ASSERT_TRUE(Pump_Until([this] { return !boxes.empty() && Idle(); }));
	ASSERT_EQ(boxes.size(), 1u);
	EXPECT_EQ(boxes[0].owner, form->Handle);
	EXPECT_EQ(boxes[0].title, kTitle);
	EXPECT_EQ(boxes[0].text.substr(0, row.text.size()), row.text)
	    << boxes[0].text;
	EXPECT_NE(boxes[0].text.find(row.named), std::string::npos) << boxes[0].text;
	EXPECT_EQ(boxes[0].text.back(), '.');
	EXPECT_FALSE(fs::exists(folder / "out.mdl"));
}

INSTANTIATE_TEST_SUITE_P(
    Window, Refusals,
    ::testing::Values(
	Refusal_Row{"NoSource", kScasm, kCorvane, "", "out.mdl",
		    expected::kNoSource, ""},
	Refusal_Row{"NoOutput", kScasm, kCorvane, "sample.asm", "",
		    expected::kNoOutput, ""},
	Refusal_Row{"OutputIsTheSourceInAnotherCase", kScasm, kCorvane, "sample.asm", "SAMPLE.ASM",
		    expected::Output_Other_Than_The_Source(), ""},
	Refusal_Row{"OutputIsTheTemplate", kScasm, kCorvane, "sample.asm", "data.DAT",
		    expected::Output_Other_Than("Data.dat"), ""},
	Refusal_Row{"MissingSource", kScasm, kCorvane, "missing.asm", "out.mdl",
		    expected::kNoBglBecause, "missing.asm"},
	Refusal_Row{"NoAssembler", "", kCorvane, "sample.asm", "out.mdl",
		    expected::Not_Found("Scasm"), ""},
	Refusal_Row{"AssemblerWritesNothing", Utf8_Path(Fake("scasm_silent")), kCorvane, "sample.asm",
		    "out.mdl", expected::kNoLog, ""},
	Refusal_Row{"AssemblerWritesNoBgl", Utf8_Path(Fake("scasm_log_only")), kCorvane, "sample.asm",
		    "out.mdl",
		    expected::No_Bgl("Fake Scasm: cannot open the source"),
		    ""},
	Refusal_Row{"ReadOnlyBgl", Utf8_Path(Fake("scasm_read_only")), kCorvane, "sample.asm", "out.mdl",
		    expected::kBglReadOnly, ""},
	// Cut to what a box can show.
	Refusal_Row{"ChattyConverter", kScasm, Utf8_Path(Fake("corvane_chatty")), "sample.asm", "out.mdl",
		    kChattyShown, ""}),
    [](const ::testing::TestParamInfo<Refusal_Row> &info) { return info.param.name; });

TEST_F(Window_Test, CancelEndsAHangingAssemblerAndTheBusyCursor)
{
	Put_Programs(Utf8_Path(Fake("scasm_hang")));
	form->Set_Source("sample.asm");
	form->Set_Output("out.mdl");
	Click(form->Button1);
	ASSERT_EQ(Text_Of(form->Button1), "&Cancel");
	EXPECT_EQ(Processes_Of(folder / "Scasm.exe"), 1);
	// Busy over the inside, while Cancel still takes clicks.
	SendMessageW(form->Handle, WM_SETCURSOR, reinterpret_cast<WPARAM>(form->Edit1),
		     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
	EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_APPSTARTING));

	// Past a double click's interval: a second click within it is not a
	// Cancel.
	Pump_For(std::chrono::milliseconds(GetDoubleClickTime() + 50));
	Click(form->Button1);
	EXPECT_TRUE(Idle());
	EXPECT_EQ(Processes_Of(folder / "Scasm.exe"), 0);
	SendMessageW(form->Handle, WM_SETCURSOR, reinterpret_cast<WPARAM>(form->Handle),
		     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
	EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
	Pump_For(std::chrono::milliseconds(50));
	EXPECT_TRUE(boxes.empty()) << boxes.front().text;
}

// An assembler's end, posted by the wait thread but not yet handled when
// Cancel stopped watching it, must not pass for the next run's.
TEST_F(Window_Test, AnEndPostedBeforeCancelIsNotTheNextRunsEnd)
{
	Put_Programs(Utf8_Path(Fake("scasm_silent")));
	form->Set_Source("sample.asm");
	form->Set_Output("out.mdl");
	Click(form->Button1);
	// Nothing is handled meanwhile: the news waits in the queue.
	MSG posted = {};
	for (int tries = 0; tries < 6000; tries++) {
		if (PeekMessageW(&posted, form->Handle, WM_APP, 0xBFFF, PM_NOREMOVE))
			break;
		Sleep(10);
	}
	ASSERT_EQ(posted.hwnd, form->Handle);
	Sleep(GetDoubleClickTime() + 50);
	Click(form->Button1); // Cancel
	ASSERT_EQ(Text_Of(form->Button1), "&Convert");

	fs::remove(folder / "Scasm.exe");
	fs::copy_file(Utf8_Path(Fake("scasm_hang")), folder / "Scasm.exe");
	Click(form->Button1);
	ASSERT_EQ(Text_Of(form->Button1), "&Cancel");
	Pump_For(std::chrono::milliseconds(100));
	EXPECT_TRUE(boxes.empty()) << boxes.front().text;
	EXPECT_EQ(Text_Of(form->Button1), "&Cancel");
	EXPECT_EQ(Processes_Of(folder / "Scasm.exe"), 1);
}

TEST_F(Window_Test, ExitDeletesTestBglAndCloses)
{
	Write_File(folder / "TEST.BGL", std::string("old"));
	Write_File(folder / "Scaerror.log", std::string("old"));
	Click(form->Button2);
	EXPECT_TRUE(Pump_Until([this] { return form->Handle == nullptr; }));
	EXPECT_FALSE(fs::exists(folder / "TEST.BGL"));
	EXPECT_TRUE(fs::exists(folder / "Scaerror.log"));
	EXPECT_TRUE(boxes.empty()) << boxes.front().text;
}

// Whether a control is enabled, each time that changes from now on and
// once more as it goes with its window.
class Enabled_States {
public:
	explicit Enabled_States(HWND control) : control_(control)
	{
		SetWindowSubclass(control_, Record, 0, reinterpret_cast<DWORD_PTR>(this));
	}
	~Enabled_States()
	{
		if (IsWindow(control_))
			RemoveWindowSubclass(control_, Record, 0);
	}
	Enabled_States(const Enabled_States &) = delete;
	Enabled_States &operator=(const Enabled_States &) = delete;

	std::vector<bool> seen;

private:
	static LRESULT CALLBACK Record(HWND control, UINT message, WPARAM w, LPARAM l, UINT_PTR,
				       DWORD_PTR self)
	{
		auto *states = reinterpret_cast<Enabled_States *>(self);
		if (message == WM_ENABLE)
			states->seen.push_back(w != 0);
		else if (message == WM_DESTROY)
			states->seen.push_back(IsWindowEnabled(control));
		return DefSubclassProc(control, message, w, l);
	}

	HWND control_;
};

// The converter may not have read the BGL yet: Exit lets it finish first,
// and nothing can be started meanwhile.
TEST_F(Window_Test, ExitWhileConvertingWaitsForTheConverterThenDeletesTestBgl)
{
	Put_Programs(kScasm, Utf8_Path(Fake("corvane_slow")));
	form->Set_Source("sample.asm");
	form->Set_Output("out.mdl");
	Click(form->Button1);
	ASSERT_TRUE(Pump_Until([this] { return !IsWindowEnabled(form->Button1); }));
	Enabled_States convert(form->Button1);
	Click(form->Button2);
	EXPECT_FALSE(IsWindowEnabled(form->Button2));
	ASSERT_TRUE(Pump_Until([this] { return form->Handle == nullptr; }));
	EXPECT_EQ(convert.seen, std::vector<bool>{false}) << "Convert was enabled while Exit waited";
	EXPECT_EQ(Read_Text(folder / "out.mdl"), "converted");
	EXPECT_FALSE(fs::exists(folder / "test.bgl"));
	EXPECT_TRUE(boxes.empty()) << boxes.front().text;
}

// Exit while a failing converter runs: the box comes up over the window,
// with a loop of its own in which the window's timers fire, as the real
// box's does; the window goes once the box is dismissed.
TEST_F(Window_Test, ExitShowsAFailingConverterBeforeClosing)
{
	Put_Programs(kScasm, Utf8_Path(Fake("corvane_slow")));
	std::vector<bool> shown_over_the_window;
	Pemberlin_Application::Set_Error_Box([&](HWND owner, const std::string &title,
						 const std::string &text) {
		boxes.push_back({owner, title, text});
		auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
		while (std::chrono::steady_clock::now() < until) {
			MSG m;
			while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
				if (m.message == WM_QUIT)
					continue;
				TranslateMessage(&m);
				DispatchMessageW(&m);
			}
			MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
		}
		shown_over_the_window.push_back(form->Handle != nullptr && IsWindowVisible(form->Handle));
	});
	form->Set_Source("sample.asm");
	form->Set_Output("no-such-folder\\out.mdl");
	Click(form->Button1);
	ASSERT_TRUE(Pump_Until([this] { return !IsWindowEnabled(form->Button1); }));

	Click(form->Button2);
	ASSERT_TRUE(Pump_Until([this] { return form->Handle == nullptr; }));
	ASSERT_EQ(boxes.size(), 1u);
	EXPECT_EQ(shown_over_the_window, std::vector<bool>{true});
}

// The refusal a window gives while another run holds its folder.
std::string Folder_Taken()
{
	return expected::Folder_Taken(testing_support::Utf8_Of(fs::current_path()));
}

// Two windows in one folder: the second is refused while the first's run
// holds it, and takes it once that run is over.
TEST_F(Window_Test, ASecondWindowInTheFolderIsRefused)
{
	Put_Programs(Utf8_Path(Fake("scasm_picky")));
	form->Set_Source("hang.asm");
	form->Set_Output("first.mdl");
	Click(form->Button1);
	ASSERT_TRUE(Pump_Until([this] { return test_fakes::Recorded(folder.path()).size() == 1; }));
	Write_File(folder / "test.bgl", std::string("the first run's"));

	TForm1 second;
	second.Show(SW_SHOWNORMAL);
	second.Set_Source("sample.asm");
	second.Set_Output("second.mdl");
	Click(second.Button1);
	ASSERT_EQ(boxes.size(), 1u);
	EXPECT_EQ(boxes[0].owner, second.Handle);
	EXPECT_EQ(boxes[0].text, Folder_Taken());
	EXPECT_EQ(Read_Text(folder / "test.bgl"), "the first run's");

	Pump_For(std::chrono::milliseconds(GetDoubleClickTime() + 50));
	Click(form->Button1); // Cancel
	ASSERT_TRUE(Idle());
	Click(second.Button1);
	EXPECT_TRUE(Pump_Until([&] {
		return fs::exists(folder / "second.mdl") && IsWindowEnabled(second.Button1);
	}));
	EXPECT_EQ(boxes.size(), 1u) << boxes.back().text;
}

// A window and Pemberlin.exe --convert in one folder: whichever holds it,
// the other waits its turn (--convert) or is refused (the window); the one
// that goes on converts, and nothing of the other is left.
TEST_F(Window_Test, WindowAndConvertWithoutOneTakeTurns)
{
	Put_Programs(Utf8_Path(Fake("scasm_picky")));
	// A copy beside the fakes, which it finds first.
	fs::copy_file(kPemberlin, folder / "Pemberlin.exe");
	const std::string pemberlin = Utf8((folder / "Pemberlin.exe").wstring());
	form->Set_Source("hang.asm");
	form->Set_Output("window.mdl");
	Click(form->Button1);
	ASSERT_TRUE(Pump_Until([this] { return test_fakes::Recorded(folder.path()).size() == 1; }));
	{
		Background_Program waiting(pemberlin, {"-c", "sample.asm", "cli.mdl"}, folder.path());
		ASSERT_TRUE(waiting.Started());
		ASSERT_TRUE(Pump_Until([&] {
			return waiting.Error_So_Far().find("waiting for it to end") != std::string::npos;
		})) << waiting.Error_So_Far();
		EXPECT_FALSE(fs::exists(folder / "cli.mdl"));
		Pump_For(std::chrono::milliseconds(GetDoubleClickTime() + 50));
		Click(form->Button1); // Cancel
		std::optional<int> status;
		ASSERT_TRUE(Pump_Until([&] { return (status = waiting.Wait(0)).has_value(); }));
		EXPECT_EQ(status, 0) << waiting.Error_So_Far();
		EXPECT_TRUE(fs::exists(folder / "cli.mdl"));
	}

	size_t before = test_fakes::Recorded(folder.path()).size();
	Background_Program holding(pemberlin, {"-c", "hang.asm", "cli2.mdl"}, folder.path());
	ASSERT_TRUE(holding.Started());
	ASSERT_TRUE(Pump_Until([&] { return test_fakes::Recorded(folder.path()).size() == before + 1; }));
	form->Set_Source("sample.asm");
	Click(form->Button1);
	ASSERT_EQ(boxes.size(), 1u);
	EXPECT_EQ(boxes[0].text, Folder_Taken());
	EXPECT_EQ(test_fakes::Recorded(folder.path()).size(), before + 1) << "the window started its own";
	// Ended from outside, it takes its assembler with it.
	holding.End_Now();
	ASSERT_TRUE(Pump_Until([&] { return holding.Wait(0).has_value(); }));
	EXPECT_TRUE(Pump_Until([&] { return Processes_Of(folder / "Scasm.exe") == 0; }));
}

TEST_F(Window_Test, TheCloseBoxDeletesNothingAndEndsTheAssembler)
{
	Put_Programs(Utf8_Path(Fake("scasm_hang")));
	form->Set_Source("sample.asm");
	form->Set_Output("out.mdl");
	Click(form->Button1);
	ASSERT_EQ(Processes_Of(folder / "Scasm.exe"), 1);
	Write_File(folder / "Test.bgl", std::string("kept"));
	SendMessageW(form->Handle, WM_CLOSE, 0, 0);
	EXPECT_EQ(form->Handle, nullptr);
	EXPECT_EQ(Processes_Of(folder / "Scasm.exe"), 0);
	EXPECT_TRUE(fs::exists(folder / "Test.bgl"));
	EXPECT_TRUE(boxes.empty()) << boxes.front().text;
}

// --- The box's title, from a program file named either way -----------------

struct Title_Row {
	const char *name;
	const char *file;
	const char *title;
};

class Titles : public ::testing::TestWithParam<Title_Row> {
};

TEST_P(Titles, AreTheProgramsNameAloneWhateverTheSeparator)
{
	EXPECT_EQ(Application_Title(GetParam().file), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Window, Titles,
    ::testing::Values(Title_Row{"Backslashes", "C:\\Program Files\\Corvane\\PEMBERLIN.EXE",
				"Pemberlin"},
		      Title_Row{"Slashes", "C:/Tools/Pemberlin.exe", "Pemberlin"},
		      Title_Row{"Mixed", "C:\\Tools/sub\\pemberlin.v2.exe", "pemberlin"},
		      Title_Row{"Share", "\\\\server\\share\\Pemberlin.exe", "Pemberlin"}),
    [](const ::testing::TestParamInfo<Title_Row> &info) { return info.param.name; });

} // namespace
