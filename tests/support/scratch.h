// Test helpers: a scratch folder per test, whole-file reads and writes,
// and a way to run a built program in a folder and capture what it prints.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<unsigned char>;

// Creates a fresh folder under the system's temporary folder and removes
// it with everything in it when it goes.
class Scratch_Folder {
public:
	Scratch_Folder();
	~Scratch_Folder();
	Scratch_Folder(const Scratch_Folder &) = delete;
	Scratch_Folder &operator=(const Scratch_Folder &) = delete;

	const std::filesystem::path &path() const { return path_; }
	std::filesystem::path operator/(const std::string &name) const { return path_ / name; }
	// Names of every entry, sorted.
	std::vector<std::string> entries() const;

private:
	std::filesystem::path path_;
};

Bytes Random_Bytes(size_t n, uint32_t seed);
void Write_File(const std::filesystem::path &path, const Bytes &bytes);
void Write_File(const std::filesystem::path &path, const std::string &text);
Bytes Read_File(const std::filesystem::path &path);
// Empty rather than throwing, so that a test can expect a file to be absent
// and still tell an absent file from an empty one.
std::optional<std::string> Read_Text(const std::filesystem::path &path);

struct Run_Result {
	int status = -1;     // exit status, or 128 + signal
	std::string output;  // standard output
	std::string error;   // standard error
	std::string failure; // why the program could not be run, if it couldn't
};

struct Run_Options {
	std::filesystem::path folder;  // working folder
	off_t file_size_limit = -1;    // RLIMIT_FSIZE, with SIGXFSZ ignored
};

Run_Result Run_Program(const std::string &program,
		       const std::vector<std::string> &args,
		       const Run_Options &options);

} // namespace testing_support
