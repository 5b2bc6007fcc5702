// The name a replacement is renamed to, for each way a user may spell the
// output: a wrong one would put the MDL somewhere else or fail the rename.
#include "win32/nt_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Nt_Path_Row {
	const char *label;
	std::wstring path;
	std::wstring expected;
};

class Nt_Path_Test : public ::testing::TestWithParam<Nt_Path_Row> {};

TEST_P(Nt_Path_Test, NamesTheSameFile)
{
	EXPECT_EQ(corvane::Nt_Path(GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, Nt_Path_Test,
    ::testing::Values(
	Nt_Path_Row{"drive", L"C:\\maps\\out.mdl", L"\\??\\C:\\maps\\out.mdl"},
	Nt_Path_Row{"drive_with_dots_and_slashes", L"C:/maps/old/../out.mdl",
		    L"\\??\\C:\\maps\\out.mdl"},
	Nt_Path_Row{"drive_root", L"Q:\\out.mdl", L"\\??\\Q:\\out.mdl"},
	Nt_Path_Row{"share", L"\\\\server\\share\\maps\\out.mdl",
		    L"\\??\\UNC\\server\\share\\maps\\out.mdl"},
	Nt_Path_Row{"share_with_dots", L"\\\\server\\share\\maps\\..\\out.mdl",
		    L"\\??\\UNC\\server\\share\\out.mdl"},
	Nt_Path_Row{"administrative_share", L"\\\\localhost\\C$\\maps\\out.mdl",
		    L"\\??\\UNC\\localhost\\C$\\maps\\out.mdl"},
	Nt_Path_Row{"long_drive", L"\\\\?\\C:\\maps\\out.mdl", L"\\??\\C:\\maps\\out.mdl"},
	Nt_Path_Row{"long_share", L"\\\\?\\UNC\\server\\share\\out.mdl",
		    L"\\??\\UNC\\server\\share\\out.mdl"},
	Nt_Path_Row{"device_drive", L"\\\\.\\C:\\maps\\out.mdl", L"\\??\\C:\\maps\\out.mdl"}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
