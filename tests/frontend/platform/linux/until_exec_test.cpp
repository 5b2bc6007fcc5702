// What a child runs from its start to its exec, between the markers in
// frontend/platform/linux/start.cpp, runs in Pemberlin's memory while its
// other threads may hold any lock: every call there must be one known to be
// async-signal-safe. A call added there fails here, named, until it is
// shown safe and added to the list below with why; the scanner's own rows
// show what it reports.
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr char kBegin[] = "// until-exec: begin";
constexpr char kEnd[] = "// until-exec: end";

// The calls a child may make there, each for its reason.
const std::set<std::string> allowed = {
    // Async-signal-safe in POSIX (signal-safety(7)).
    "_exit", "dup2", "execve", "fcntl", "getpid", "getppid", "memcpy", "open",
    "pthread_sigmask", "recv", "sendmsg", "setpgid", "sigaction", "sigemptyset",
    "sigfillset", "sigprocmask",
    // The start itself: the kernel's call, which the C library wraps with
    // no state of its own, as it does the system calls it has no
    // function for (pidfd_open, close_range).
    "vfork", "syscall",
};

// Words that read like a call before "(" but are none.
const std::set<std::string> not_calls = {
    "alignof", "auto", "bool", "char", "decltype", "double", "float", "for",
    "if", "int", "long", "noexcept", "return", "short", "signed", "sizeof",
    "static_assert", "switch", "unsigned", "void", "while",
};

// Words that allocate or unwind, call or no call.
const std::set<std::string> forbidden_words = {"new", "delete", "throw", "try"};

// The file's bytes, or nothing where it cannot be read.
std::string Read_Whole(const std::string &path)
{
	return testing_support::Read_Text(path).value_or("");
}

// The text with its comments, strings and character literals blanked out,
// so that a word in one is never taken for code.
std::string Code_Only(const std::string &text)
{
	std::string code = text;
	for (size_t i = 0; i < code.size();) {
		if (code.compare(i, 2, "//") == 0) {
			for (; i < code.size() && code[i] != '\n'; ++i)
				code[i] = ' ';
		} else if (code.compare(i, 2, "/*") == 0) {
			size_t end = code.find("*/", i + 2);
			end = end == std::string::npos ? code.size() : end + 2;
			for (; i < end; ++i)
				code[i] = code[i] == '\n' ? '\n' : ' ';
		} else if (code[i] == '"' || code[i] == '\'') {
			char quote = code[i];
			for (code[i++] = ' '; i < code.size() && code[i] != quote; ++i) {
				if (code[i] == '\\' && i + 1 < code.size())
					code[i++] = ' ';
				code[i] = ' ';
			}
			if (i < code.size())
				code[i++] = ' ';
		} else {
			++i;
		}
	}
	return code;
}

bool Starts_Name(char c)
{
	return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool In_Name(char c)
{
	return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A name in code, and whether it is followed by "(" and stands inside a
// function's braces (a call) or outside them (a function defined).
struct Word {
	std::string name;
	bool before_paren;
	bool in_body;
};

std::vector<Word> Words_Of(const std::string &code)
{
	std::vector<Word> words;
	int depth = 0;
	for (size_t i = 0; i < code.size();) {
		if (code[i] == '{' || code[i] == '}') {
			depth += code[i] == '{' ? 1 : -1;
			++i;
		} else if (Starts_Name(code[i]) && (i == 0 || !In_Name(code[i - 1]))) {
			size_t end = i;
			while (end < code.size() && In_Name(code[end]))
				++end;
			size_t next = end;
			while (next < code.size() && std::isspace(static_cast<unsigned char>(code[next])))
				++next;
			words.push_back({code.substr(i, end - i), next < code.size() && code[next] == '(',
					 depth > 0});
			i = end;
		} else {
			++i;
		}
	}
	return words;
}

// What stands between the markers, each there once and in order; "" when
// they are not.
std::string Between_Markers(const std::string &source)
{
	size_t begin = source.find(kBegin);
	size_t end = source.find(kEnd);
	if (begin == std::string::npos || end == std::string::npos || end < begin ||
	    source.find(kBegin, begin + 1) != std::string::npos ||
	    source.find(kEnd, end + 1) != std::string::npos)
		return "";
	begin += sizeof kBegin - 1;
	return source.substr(begin, end - begin);
}

// Every name called between the markers, in order, each once.
std::vector<std::string> Calls_In(const std::string &source)
{
	std::vector<std::string> calls;
	for (const Word &word : Words_Of(Code_Only(Between_Markers(source))))
		if (word.in_body && word.before_paren && !not_calls.count(word.name) &&
		    std::find(calls.begin(), calls.end(), word.name) == calls.end())
			calls.push_back(word.name);
	return calls;
}

// What the source calls between its markers that is not allowed there,
// in the order it first comes, each once: "" where everything is.
std::string Scan(const std::string &source)
{
	std::string region = Code_Only(Between_Markers(source));
	if (region.find_first_not_of(" \t\n") == std::string::npos)
		return "no markers, or nothing between them";
	std::vector<Word> words = Words_Of(region);
	// A function defined there is checked there too.
	std::set<std::string> defined;
	for (const Word &word : words)
		if (!word.in_body && word.before_paren)
			defined.insert(word.name);
	std::vector<std::string> reported;
	for (const Word &word : words) {
		bool bad = forbidden_words.count(word.name) ||
			   (word.in_body && word.before_paren && !not_calls.count(word.name) &&
			    !allowed.count(word.name) && !defined.count(word.name));
		if (bad && std::find(reported.begin(), reported.end(), word.name) == reported.end())
			reported.push_back(word.name);
	}
	std::string names;
	for (const std::string &name : reported)
		names += (names.empty() ? "" : ", ") + name;
	return names;
}

TEST(Until_Exec_Test, Start_Calls_Only_Async_Signal_Safe_Functions)
{
	std::string source = Read_Whole(START_SOURCE);
	ASSERT_NE(source, "") << "cannot read " << START_SOURCE;
	EXPECT_EQ(Scan(source), "")
	    << "called between a start and its exec in " << START_SOURCE
	    << ", and not known to be async-signal-safe";
	// The markers hold the start and the exec, not some other stretch.
	std::vector<std::string> calls = Calls_In(source);
	EXPECT_NE(std::find(calls.begin(), calls.end(), "vfork"), calls.end());
	EXPECT_NE(std::find(calls.begin(), calls.end(), "execve"), calls.end());
}

// A source whose function between the markers has `body`.
std::string With_Body(const std::string &body)
{
	return std::string(kBegin) + "\nint Run_Until_Exec(Plan &plan)\n{\n" + body + "\n}\n" +
	       kEnd + "\n";
}

struct Scan_Case {
	const char *label;
	std::string source;
	const char *reported;
};

const Scan_Case scan_cases[] = {
    {"malloc", With_Body("void *room = malloc(16);"), "malloc"},
    {"printf", With_Body("printf(\"%d\\n\", errno);"), "printf"},
    {"a_function_of_ours", With_Body("Note_Child(getpid());"), "Note_Child"},
    {"a_qualified_call", With_Body("return std::strerror(errno) != nullptr;"), "strerror"},
    {"a_member_call", With_Body("plan.tail.reset();"), "reset"},
    {"an_allocation_or_a_throw", With_Body("int *room = new int;\nthrow 1;"), "new, throw"},
    {"each_name_once_in_its_order",
     With_Body("printf(\"a\");\nsnprintf(b, 1, \"c\");\nprintf(\"d\");"), "printf, snprintf"},
    {"allowed_calls",
     With_Body("if (setpgid(0, 0) != 0)\n\treturn errno;\nexecve(plan.path, plan.argv, environ);"),
     ""},
    {"names_in_comments_strings_and_characters",
     With_Body("// malloc(n) would lock\n/* printf(x) */ open(\"printf(\", O_RDONLY);\n"
	       "char open_paren = '(';"),
     ""},
    {"keywords_and_casts",
     With_Body("for (;;)\n\tif (sizeof(int) > 0)\n\t\treturn static_cast<int>(plan.err);"), ""},
    {"a_function_defined_between_the_markers",
     std::string(kBegin) + "\nint Step()\n{\n\treturn getpid();\n}\nint Run()\n{\n\treturn "
			   "Step();\n}\n" + kEnd + "\n",
     ""},
    {"a_call_outside_the_markers",
     "void *Before()\n{\n\treturn malloc(1);\n}\n" + With_Body("_exit(127);"), ""},
    {"no_markers", "int Run()\n{\n\treturn getpid();\n}\n",
     "no markers, or nothing between them"},
    {"markers_twice", With_Body("_exit(1);") + With_Body("_exit(2);"),
     "no markers, or nothing between them"},
};

class Until_Exec_Scan_Test : public ::testing::TestWithParam<Scan_Case> {};

TEST_P(Until_Exec_Scan_Test, Reports_Each_Call_Not_Allowed)
{
	EXPECT_EQ(Scan(GetParam().source), GetParam().reported);
}

INSTANTIATE_TEST_SUITE_P(Table, Until_Exec_Scan_Test, ::testing::ValuesIn(scan_cases),
			 [](const auto &info) { return std::string(info.param.label); });

} // namespace
