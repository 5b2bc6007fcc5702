// The window as designed, written once for the tests of both views: the Qt
// window and the native Windows one are each checked against it, so that
// neither can drift from the design, nor from the other. Places and sizes
// are in pixels at 96 DPI, controls' places within the window's inside.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace form_design {

enum class Kind { label, field, button };

struct Control {
	const char *name;
	Kind kind;
	int left, top, width, height;
	const char *caption; // "&" marks the letter that Alt presses
};

inline constexpr Control controls[] = {
	// "inpout" is the form's own spelling: a window that mends it is wrong.
	{"Label1", Kind::label, 8, 8, 126, 13, "Give the inpout source file:"},
	{"Label2", Kind::label, 8, 32, 118, 13, "Give the output MDL file:"},
	{"Label3", Kind::label, 8, 56, 66, 13, "Scasm status:"},
	{"Label4", Kind::label, 8, 128, 112, 13, "(c) 2026 Corvane team"},
	{"Edit1", Kind::field, 144, 8, 177, 21, ""},
	{"Edit2", Kind::field, 144, 32, 177, 21, ""},
	{"Button1", Kind::button, 8, 96, 75, 25, "&Convert"},
	{"Button2", Kind::button, 248, 96, 75, 25, "&Exit"},
	{"Edit3", Kind::field, 8, 72, 313, 19, ""},
};

// What a view calls each kind of control.
template <typename Name>
constexpr Name Per_Kind(Kind kind, Name label, Name field, Name button)
{
	return kind == Kind::label ? label : kind == Kind::field ? field : button;
}

constexpr const Control &Control_Named(std::string_view name)
{
	for (const Control &control : controls)
		if (name == control.name)
			return control;
	throw std::out_of_range("the form has no control " + std::string(name));
}

inline constexpr char kCaption[] = "Pemberlin";
// Where the window opens, never scaled.
inline constexpr int kLeft = 200;
inline constexpr int kTop = 108;
inline constexpr int kInsideWidth = 327;
inline constexpr int kInsideHeight = 143;
// The outside within the classic frame the window was designed in.
inline constexpr int kOutsideWidth = 335;
inline constexpr int kOutsideHeight = 170;

inline constexpr char kFontFace[] = "MS Sans Serif";
inline constexpr int kFontPoints = 8;

// The first has the keyboard's focus when the window opens, and Tab comes
// back to it after the last; labels take no focus.
inline constexpr const char *kTabOrder[] = {"Edit1", "Edit2", "Button1", "Button2", "Edit3"};

// Each field's name for screen readers, and the label that gives it.
struct Field_Name {
	const char *field;
	const char *label;
	const char *name;
};

inline constexpr Field_Name field_names[] = {
	{"Edit1", "Label1", "Give the inpout source file:"},
	{"Edit2", "Label2", "Give the output MDL file:"},
	{"Edit3", "Label3", "Scasm status"},
};

// The status line: flat, where the other fields are framed, and black on
// aqua whatever the desktop's colours.
inline constexpr char kStatusLine[] = "Edit3";

struct Colour {
	int red, green, blue;
};

inline constexpr Colour kStatusText = {0, 0, 0};
inline constexpr Colour kStatusBackground = {0, 255, 255};

} // namespace form_design
