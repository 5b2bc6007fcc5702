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
	// Not string(): on Windows that would go through the code page.
	for (const auto &e : std::filesystem::directory_iterator(path_)) {
		std::u8string name = e.path().filename().u8string();
		names.emplace_back(name.begin(), name.end());
	}
	std::sort(names.begin(), names.end());
	return names;
}

Bytes Random_Bytes(size_t n, uint32_t seed)
{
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

} // namespace testing_support
