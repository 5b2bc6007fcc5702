// What the tests do with files the same way on every system.
#include "scratch.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace testing_support {

std::vector<std::string> Scratch_Folder::entries() const
{
	std::vector<std::string> names;
	for (const auto &e : std::filesystem::directory_iterator(path_))
		names.push_back(Utf8_Of(e.path().filename()));
	// Directory order is unspecified, so sorting lets tests compare the list with a fixed one.
	std::sort(names.begin(), names.end());
	return names;
}

std::filesystem::path Utf8_Path(std::string_view utf8)
{
	// Through char8_t, because a path built from plain chars would be read in the system's code
	// page on Windows.
	return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

namespace {

// Taken on first use, and at the latest before main() runs, so that
// suites whose own constants use it, built before this file's, get it too.
const std::filesystem::path &Start_Root()
{
	// The drive, such as "C:", on Windows and empty on Linux. Being static, it keeps its first
	// value even when a test later changes the working folder.
	static const std::filesystem::path root = std::filesystem::current_path().root_name();
	return root;
}

[[maybe_unused]] const std::filesystem::path &start_root_taken = Start_Root();

} // namespace

std::filesystem::path Built_Path(std::string_view utf8)
{
	// With "C:" as the root, "/build/x" becomes "C:/build/x"; with an empty root the path stays as
	// it is.
	return Start_Root() / Utf8_Path(utf8);
}

std::string Utf8_Of(const std::filesystem::path &path)
{
	std::u8string text = path.u8string();
	return std::string(text.begin(), text.end());
}

Bytes Random_Bytes(size_t n, uint32_t seed)
{
	// The standard fixes this generator's output, so a seed gives the same bytes on every system.
	std::mt19937 gen(seed);
	Bytes b(n);
	for (auto &c : b)
		c = static_cast<unsigned char>(gen());
	return b;
}

void Write_File(const std::filesystem::path &path, const Bytes &bytes)
{
	std::ofstream f(path, std::ios::binary | std::ios::trunc);
	f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
	// Closing flushes, so a write that fails only then still shows in the check below, as does a
	// failed open.
	f.close();
	if (!f)
		throw std::runtime_error("cannot write " + path.string());
}

void Write_File(const std::filesystem::path &path, const std::string &text)
{
	Write_File(path, Bytes(text.begin(), text.end()));
}

std::optional<std::string> Read_Text(const std::filesystem::path &path)
{
	std::ifstream f(path, std::ios::binary);
	// Only a file that cannot be opened gives nullopt; an empty one gives an empty string.
	if (!f)
		return std::nullopt;
	return std::string(std::istreambuf_iterator<char>(f), {});
}

Bytes Read_File(const std::filesystem::path &path)
{
	std::optional<std::string> text = Read_Text(path);
	if (!text)
		throw std::runtime_error("cannot read " + path.string());
	return Bytes(text->begin(), text->end());
}

// Assembles the source and converts the result in a scratch folder, with the template there as
// Data.dat. If either program fails the result is empty, and the second runs only after the first
// succeeds.
Bytes Mdl_By_Hand(const std::string &scasm, const std::string &corvane,
		  const std::filesystem::path &template_path, const std::string &source)
{
	Scratch_Folder folder;
	std::filesystem::copy_file(template_path, folder.path() / "Data.dat");
	Write_File(folder.path() / "source.asm", source);
	Run_Options options;
	options.folder = folder.path();
	if (Run_Program(scasm, {"source.asm", "test.bgl", "-l"}, options).status != 0 ||
	    Run_Program(corvane, {"test.bgl", "out.mdl"}, options).status != 0)
		return {};
	return Read_File(folder.path() / "out.mdl");
}

} // namespace testing_support
