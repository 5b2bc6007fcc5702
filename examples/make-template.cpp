// Writes the supplied MDL template "Data.dat". The committed file is this
// program's output; a test keeps the two the same.
//
// Layout (71680 bytes):
//   0      header text of our own, ending in Ctrl-Z and a zero byte
//   64     head filler, a fixed pseudo-random pattern, up to 4785
//   4785   reserved: zero bytes that the converter's laid-in code covers
//   71648  trailer text of our own, 32 bytes
// A body of up to 64 KiB ends before the trailer, so the MDL keeps the
// template's length and its trailer.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kSize = 71680;
constexpr size_t kHeaderSize = 64;
constexpr size_t kHeadSize = 4785;
constexpr size_t kTrailerSize = 32;
constexpr char kHeader[] = "Corvane MDL template 1.0 - head of our own\r\n\x1a";
constexpr char kTrailer[] = "Corvane MDL template trailer.\r\n";

std::vector<unsigned char> Make_Template()
{
	std::vector<unsigned char> t(kSize, 0);
	static_assert(sizeof kHeader <= kHeaderSize);
	static_assert(sizeof kTrailer == kTrailerSize);

	std::memcpy(t.data(), kHeader, sizeof kHeader);
	uint32_t x = 0x2545f491;
	for (size_t i = kHeaderSize; i < kHeadSize; i++) {
		x ^= x << 13;
		x ^= x >> 17;
		x ^= x << 5;
		t[i] = static_cast<unsigned char>(x);
	}
	std::memcpy(t.data() + kSize - kTrailerSize, kTrailer, kTrailerSize);
	return t;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: make-template OUTPUT\n");
		return 2;
	}
	std::vector<unsigned char> t = Make_Template();
	FILE *f = std::fopen(argv[1], "wb");
	if (!f || std::fwrite(t.data(), 1, t.size(), f) != t.size() ||
	    std::fclose(f) != 0) {
		std::perror(argv[1]);
		return 1;
	}
	return 0;
}
