// Telling a Windows program's bits from its header: what the window says
// when Wine cannot run a 32-bit assembler rests on it.
#include "scratch.h"
#include "windows_program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The least of a Windows program that names its machine: "MZ", where the PE
// header lies (at 0x3C, four bytes, little-endian), and there "PE\0\0" and
// the machine, little-endian.
std::string Program_Header(unsigned machine, const std::string &signature = std::string("PE\0\0", 4),
			   uint32_t at = 0x40)
{
	std::string bytes(at, '\0');
	bytes[0] = 'M';
	bytes[1] = 'Z';
	for (int i = 0; i < 4; ++i)
		bytes[0x3C + i] = static_cast<char>(at >> (8 * i) & 0xFF);
	bytes += signature;
	bytes += static_cast<char>(machine & 0xFF);
	bytes += static_cast<char>(machine >> 8);
	return bytes;
}

struct Bits_Row {
	const char *name;
	std::string bytes;
	int bits;
};

class Windows_Program_Bits_Test : public testing::TestWithParam<Bits_Row> {};

TEST_P(Windows_Program_Bits_Test, ReadsTheMachineOfTheHeader)
{
	testing_support::Scratch_Folder folder;
	std::u8string path = (folder / "Scasm.exe").u8string();
	testing_support::Write_File(folder / "Scasm.exe", GetParam().bytes);
	EXPECT_EQ(Read_Windows_Program_Bits(std::string(path.begin(), path.end())),
		  GetParam().bits);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Windows_Program_Bits_Test,
    testing::Values(Bits_Row{"i386", Program_Header(0x014C), 32},
		    Bits_Row{"arm", Program_Header(0x01C4), 32},
		    Bits_Row{"amd64", Program_Header(0x8664), 64},
		    Bits_Row{"arm64", Program_Header(0xAA64), 64},
		    Bits_Row{"unknown_machine", Program_Header(0x0200), 0},
		    Bits_Row{"no_pe_signature", Program_Header(0x014C, std::string("NE\0\0", 4)), 0},
		    Bits_Row{"signature_wrong_in_its_last_byte",
			     Program_Header(0x014C, std::string("PE\0X", 4)), 0},
		    // Every byte of where the header lies counts.
		    Bits_Row{"header_past_64_kib",
			     Program_Header(0x014C, std::string("PE\0\0", 4), 0x10040), 32},
		    Bits_Row{"header_cut_short", Program_Header(0x014C).substr(0, 0x44), 0},
		    Bits_Row{"text", "; a source, not a program\n", 0},
		    Bits_Row{"empty", "", 0}),
    [](const testing::TestParamInfo<Bits_Row> &info) { return std::string(info.param.name); });

TEST(Windows_Program_Bits, IsNoneForAMissingFile)
{
	EXPECT_EQ(Read_Windows_Program_Bits("no-such-program.exe"), 0);
}

} // namespace
