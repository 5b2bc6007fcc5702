#include "qt_options.h"

#include <string_view>

namespace {

enum class Value {
	none,
	next,	       // the next argument
	next_or_joined // or after '=' in the same one
};

struct Qt_Option {
	std::string_view name;
	Value value;
};

// As Qt's documentation lists them for every application on Linux, and as
// Qt 6 takes them.
constexpr Qt_Option kQtOptions[] = {
	{"style", Value::next_or_joined},
	{"stylesheet", Value::next_or_joined},
	{"qmljsdebugger", Value::next_or_joined},
	{"widgetcount", Value::none},
	{"reverse", Value::none},
	{"platform", Value::next},
	{"platformpluginpath", Value::next},
	{"platformtheme", Value::next},
	{"plugin", Value::next},
	{"qwindowgeometry", Value::next},
	{"qwindowicon", Value::next},
	{"qwindowtitle", Value::next},
	{"session", Value::next},
	{"display", Value::next},
	{"geometry", Value::next},
};

// How many arguments, `arg` and maybe the next, make one of Qt's options: 0
// if none do.
int Qt_Option_Length(std::string_view arg, bool next_follows)
{
	if (arg.size() < 2 || arg[0] != '-')
		return 0;
	arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
	const size_t equals = arg.find('=');
	for (const Qt_Option &option : kQtOptions) {
		if (equals != std::string_view::npos) {
			if (option.value == Value::next_or_joined && arg.substr(0, equals) == option.name)
				return 1;
		} else if (arg == option.name) {
			if (option.value == Value::none)
				return 1;
			// Without its value, Qt leaves it, and it is refused.
			return next_follows ? 2 : 0;
		}
	}
	return 0;
}

int Before_Double_Dash(int argc, const char *const *argv)
{
	for (int i = 1; i < argc; ++i)
		if (std::string_view(argv[i]) == "--")
			return i;
	return argc;
}

} // namespace

std::vector<const char *> Without_Qt_Options(int argc, const char *const *argv)
{
	const int end = Before_Double_Dash(argc, argv);
	std::vector<const char *> left(argv, argv + (argc > 0 ? 1 : 0));
	for (int i = 1; i < end;) {
		int length = Qt_Option_Length(argv[i], i + 1 < end);
		if (length == 0)
			left.push_back(argv[i++]);
		i += length;
	}
	left.insert(left.end(), argv + end, argv + argc);
	return left;
}

Qt_Arguments::Qt_Arguments(int argc, char **argv)
	: argc_(argc), argv_(argv), given_(Before_Double_Dash(argc, argv)), count_(given_)
{
}

std::vector<const char *> Qt_Arguments::Left() const
{
	std::vector<const char *> left(argv_, argv_ + count_);
	left.insert(left.end(), argv_ + given_, argv_ + argc_);
	return left;
}
