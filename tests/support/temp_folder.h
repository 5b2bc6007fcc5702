// Every test runs in a fresh scratch folder of its own, as its working
// folder, so that the case-blind name look-ups see only what the test put
// there. The folder's name is beyond ASCII, so that each call is seen to
// take UTF-8 paths.
#pragma once

#include "scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

class Temp_Folder : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	std::string folder; // the working folder during the test, in UTF-8, as the system says

private:
	std::optional<testing_support::Scratch_Folder> scratch_;
	std::filesystem::path previous_;
};

// Names are UTF-8, relative to the working folder. These throw
// std::runtime_error with the reason when they fail, which GoogleTest
// reports as the test's failure.
void Make_File(const std::string &name, const std::string &bytes,
	       testing_support::File_Mode mode = testing_support::kPlainFile);
void Make_Folder(const std::string &name);
bool Entry_Exists(const std::string &name);
