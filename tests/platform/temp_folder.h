// Every test runs in a fresh folder of its own, as its working folder, so
// the case-blind name look-ups see only what the test put there.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <string>

class Temp_Folder : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	std::string folder; // the working folder during the test, as getcwd says

private:
	std::string previous;
};

// These throw std::runtime_error with the reason when they fail, which
// GoogleTest reports as the test's failure.
void Make_File(const std::string &name, const std::string &bytes, mode_t mode = 0644);
void Make_Folder(const std::string &name);
bool Entry_Exists(const std::string &name);
