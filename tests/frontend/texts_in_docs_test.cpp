// Every message Pemberlin shows, as the rows of a run expect it, stands in
// the docs a user reads it in: the README's message table, the man page
// and the zip's README.txt. A changed message fails here, naming the text
// and the doc that lacks it, until the docs say it too.
#include "expected_texts.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using expected::Documented_Text;

struct Slot {
	const char *name;
	const char *readme;
	const char *man_page;
	const char *readme_txt;
};

// How each doc writes what varies: in capitals in the READMEs, in italics
// (read here as plain lower case) in the man page.
const Slot slots[] = {
    {"{folder}", "FOLDER", "folder", "FOLDER"},
    {"{name}", "NAME", "name", "NAME"},
    {"{reason}", "REASON", "reason", "REASON"},
    {"{program}", "PROGRAM", "program", "PROGRAM"},
    {"{number}", "N", "N", "NUMBER"},
    {"{output}", "OUTPUT", "output", "NAME"},
    {"{path}", "PATH", "path", "PATH"},
    {"{log line}", "LOG LINE", "log line", "REPORT"},
    {"{signal}", "N (NAME)", "N (name)", "NUMBER (NAME)"},
    {"{host}", "HOST", "host", "HOST"},
    {"{assembler}", "…/Scasm.exe", "path", "PATH"},
};

struct Doc_File {
	expected::Doc doc;
	const char *file;
	const char *Slot::*word;
};

const Doc_File doc_files[] = {
    {expected::kReadme, "README.md", &Slot::readme},
    {expected::kManPage, "docs/pemberlin.1", &Slot::man_page},
    {expected::kReadmeTxt, "packaging/README.txt", &Slot::readme_txt},
};

// The file's bytes, or nothing where it cannot be read.
std::string Read_Whole(const std::string &path)
{
	return testing_support::Read_Text(path).value_or("");
}

// The README's messages: its section on what goes wrong, tables and all.
std::string Readme_Messages(const std::string &readme)
{
	size_t start = readme.find("## When something goes wrong");
	if (start == std::string::npos)
		return "";
	size_t end = readme.find("\n## ", start + 1);
	return readme.substr(start, end == std::string::npos ? end : end - start);
}

// The man page as man shows it, on lines long enough that no paragraph is
// broken or hyphenated, and without bold or italics.
std::string Rendered_Man_Page(const std::string &path)
{
	std::string command = "groff -man -Tutf8 -rLL=4000n -P-cbou '" + path + "' 2>&1";
	FILE *pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return "";
	std::string text;
	char buffer[4096];
	for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
		text.append(buffer, got);
	pclose(pipe);
	return text;
}

void Replace_All(std::string &text, const std::string &from, const std::string &to)
{
	for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
		text.replace(at, from.size(), to);
}

// Text as a doc may break and set it: every run of blanks and line ends as
// one blank, and groff's typographic dashes and quotes as typed.
std::string Normalised(std::string text)
{
	Replace_All(text, "\u2010", "-");
	Replace_All(text, "\u2212", "-");
	Replace_All(text, "\u2018", "`");
	Replace_All(text, "\u2019", "'");
	std::string out;
	bool blank = false;
	for (char c : text) {
		bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
		if (space && !blank)
			out += ' ';
		else if (!space)
			out += c;
		blank = space;
	}
	return out;
}

std::string In_Words_Of(std::string text, const char *Slot::*word)
{
	for (const Slot &slot : slots)
		Replace_All(text, slot.name, slot.*word);
	return text;
}

std::string Doc_Text(const Doc_File &doc)
{
	std::string path = std::string(SOURCE_DIR) + "/" + doc.file;
	switch (doc.doc) {
	case expected::kReadme:
		return Normalised(Readme_Messages(Read_Whole(path)));
	case expected::kManPage:
		return Normalised(Rendered_Man_Page(path));
	default:
		return Normalised(Read_Whole(path));
	}
}

class Texts_In_Docs_Test : public testing::TestWithParam<Documented_Text> {
protected:
	static void SetUpTestSuite()
	{
		for (const Doc_File &doc : doc_files)
			docs_.push_back(Doc_Text(doc));
	}

	static std::vector<std::string> docs_;
};

std::vector<std::string> Texts_In_Docs_Test::docs_;

// A box's lines may stand apart in a doc: each is looked for on its own.
std::vector<std::string> Lines_Of(const std::string &text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

TEST_P(Texts_In_Docs_Test, Stands_In_Each_Doc_That_Tells_Of_It)
{
	const Documented_Text &text = GetParam();
	for (size_t i = 0; i < std::size(doc_files); ++i) {
		const Doc_File &doc = doc_files[i];
		if (!(text.docs & doc.doc))
			continue;
		ASSERT_FALSE(docs_[i].empty()) << doc.file << " could not be read";
		for (const std::string &line : Lines_Of(text.text)) {
			std::string words = Normalised(In_Words_Of(line, doc.word));
			EXPECT_NE(docs_[i].find(words), std::string::npos)
			    << doc.file << " lacks the message \"" << words << "\"";
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Table, Texts_In_Docs_Test, testing::ValuesIn(expected::Documented_Texts()),
			 [](const auto &info) { return std::string(info.param.name); });

// The check itself: a doc that lacks a message, or has it in other words,
// is caught; one that breaks it across lines is not.
struct Finding_Row {
	const char *name;
	std::string doc;
	bool found;
};

const Finding_Row finding_rows[] = {
    {"as_it_stands", "x `Give the source file to assemble.` y", true},
    {"broken_across_lines", "Give the source\n    file to assemble.", true},
    {"another_word", "Give the source file to assemble it.", false},
    {"no_full_stop", "Give the source file to assemble", false},
    {"another_case", "give the source file to assemble.", false},
};

class Finding_Test : public testing::TestWithParam<Finding_Row> {};

TEST_P(Finding_Test, Finds_Only_The_Words_Themselves)
{
	std::string doc = Normalised(GetParam().doc);
	EXPECT_EQ(doc.find(Normalised(expected::kNoSource)) != std::string::npos, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Table, Finding_Test, testing::ValuesIn(finding_rows),
			 [](const auto &info) { return std::string(info.param.name); });

} // namespace
