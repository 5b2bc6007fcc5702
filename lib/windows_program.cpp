#include "windows_program.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

// The machines a Windows program's header names, as Microsoft numbers them.
constexpr uint16_t kI386 = 0x014C;
constexpr uint16_t kArm = 0x01C4;
constexpr uint16_t kAmd64 = 0x8664;
constexpr uint16_t kArm64 = 0xAA64;

bool Read_At(std::ifstream &file, std::streamoff offset, unsigned char *bytes, size_t size)
{
	file.seekg(offset);
	return static_cast<bool>(file.read(reinterpret_cast<char *>(bytes),
					   static_cast<std::streamsize>(size)));
}

} // namespace

int Read_Windows_Program_Bits(const std::string &path)
{
	std::ifstream file(std::filesystem::path(std::u8string(path.begin(), path.end())),
			   std::ios::binary);
	unsigned char dos[2], at[4], header[6];
	// "MZ", then where the PE header lies, then "PE\0\0" and the machine.
	if (!Read_At(file, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z' ||
	    !Read_At(file, 0x3C, at, sizeof at))
		return 0;
	std::streamoff pe = at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::streamoff>(at[3]) << 24;
	if (!Read_At(file, pe, header, sizeof header) || header[0] != 'P' || header[1] != 'E' ||
	    header[2] != 0 || header[3] != 0)
		return 0;
	switch (header[4] | header[5] << 8) {
	case kI386:
	case kArm:
		return 32;
	case kAmd64:
	case kArm64:
		return 64;
	default:
		return 0;
	}
}
