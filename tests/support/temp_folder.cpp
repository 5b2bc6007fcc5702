/*
 * Moves each test into a fresh scratch folder and back out again, and makes or looks up entries
 * there by UTF-8 name, relative to the working folder.
 */
#include "temp_folder.h"

#include <stdexcept>
#include <system_error>

using testing_support::Utf8_Of;
using testing_support::Utf8_Path;

void Temp_Folder::SetUp()
{
	previous_ = std::filesystem::current_path();
	scratch_.emplace("platform_test_\u00e4\u6f22_");
	std::filesystem::current_path(scratch_->path());
	folder = Utf8_Of(std::filesystem::current_path());
}

// Back first: Windows removes no folder that is a working folder.
void Temp_Folder::TearDown()
{
	std::error_code failed;
	std::filesystem::current_path(previous_, failed);
	// A failed return leaves TearDown here, so the folder is not removed while still the working
	// folder.
	ASSERT_FALSE(failed) << "cannot return to " << Utf8_Of(previous_);
	scratch_.reset();
}

void Make_File(const std::string &name, const std::string &bytes,
	       testing_support::File_Mode mode)
{
	std::filesystem::path path = Utf8_Path(name);
	testing_support::Write_File(path, bytes);
	testing_support::Set_File_Mode(path, mode);
}

void Make_Folder(const std::string &name)
{
	std::error_code failed;
	// create_directory returns false without an error when the folder already exists, hence the
	// two reasons.
	if (!std::filesystem::create_directory(Utf8_Path(name), failed))
		throw std::runtime_error("cannot make " + name + ": " +
					 (failed ? failed.message() : "it is there already"));
}

// A link counts, even one that leads nowhere.
bool Entry_Exists(const std::string &name)
{
	std::error_code failed;
	// A failed look-up also counts as no entry.
	return std::filesystem::exists(std::filesystem::symlink_status(Utf8_Path(name), failed));
}
