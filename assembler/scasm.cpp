// A stand-in for the outside assembler, so that the chain from source to MDL
// builds and runs here: it reads hexadecimal bytes, wraps them in a BGL and
// reports the outcome where the window looks for it.

#include "files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The window waits for this name in the working folder.
constexpr const char kLogName[] = "Scaerror.log";
constexpr std::string_view kLogFlag = "-l";
constexpr std::string_view kStatusPrefix = "Scasm stand-in: ";

// The converter skips exactly this many bytes before and after the code.
constexpr std::string_view kMagic{"Stand-in BGL\r\n\x1a\0", 16};
constexpr std::string_view kTrailer{"End of BGL code\0", 16};
constexpr size_t kHeaderSize = 258;
constexpr size_t kLengthOffset = kMagic.size();
static_assert(kLengthOffset + 4 <= kHeaderSize);

// A binary file given as source must not turn the status into a flood.
constexpr size_t kTokenShown = 20;

// Where the status goes: the log, or standard output when none was asked for.
bool log_wanted;

bool Write_All(files::File file, std::string_view bytes)
{
	return files::Write_All(file, bytes.data(), bytes.size());
}

// The same bytes on every system: the window reads them, not a console.
[[noreturn]] void Usage()
{
	Write_All(files::Standard_Error(), "usage: Scasm source output [-l]\n");
	std::exit(kExitUsage);
}

// Readers of path see either what was there before or all of bytes, never
// a part: the bytes go to a new file beside it that is renamed over it.
bool Write_File(const std::string &path, std::string_view bytes)
{
	std::string temp;
	files::File file = files::Create_Beside(path, ".Scasm-", temp);
	if (file == files::kNoFile)
		return false;

	bool written = Write_All(file, bytes) && files::Sync(file);
	files::Error error = files::Last_Error();
	// A failed close is a failed write.
	if (!files::Close(file) && written) {
		written = false;
		error = files::Last_Error();
	}
	if (written && files::Replace(temp, path))
		return true;
	if (written)
		error = files::Last_Error();

	files::Remove(temp);
	files::Set_Last_Error(error);
	return false;
}

// A status is one line, whatever bytes a path or token brings along.
std::string Printable(std::string_view text)
{
	std::string shown;
	for (unsigned char c : text) {
		if (c < 0x20 || c == 0x7f) {
			char escape[5];
			std::snprintf(escape, sizeof escape, "\\x%02x", c);
			shown += escape;
		} else {
			shown += char(c);
		}
	}
	return shown;
}

std::string Shortened(std::string_view token)
{
	if (token.size() <= kTokenShown)
		return Printable(token);
	size_t cut = kTokenShown;
	// Cutting inside a UTF-8 sequence would leave half a character.
	while (cut > 0 && (static_cast<unsigned char>(token[cut]) & 0xc0) == 0x80)
		cut--;
	return Printable(token.substr(0, cut)) + "...";
}

// The single way out: the status, and the system's reason below it if there
// is one, go where they were asked for; only when that fails is stderr used.
[[noreturn]] void Finish(int status, const std::string &line, files::Error error = 0)
{
	std::string_view end = log_wanted ? "\r\n" : "\n";
	std::string text = std::string(kStatusPrefix) + line + std::string(end);
	if (error != 0)
		text += files::Reason(error) + std::string(end);

	bool reported;
	if (log_wanted) {
		reported = Write_File(kLogName, text);
	} else {
		files::File out = files::Standard_Output();
		reported = Write_All(out, text);
		reported = files::Close(out) && reported;
	}
	if (!reported) {
		Write_All(files::Standard_Error(),
			  "Scasm: cannot report \"" + Printable(line) +
			      "\": " + files::Reason(files::Last_Error()) + "\n");
		std::exit(kExitFailed);
	}
	std::exit(status);
}

[[noreturn]] void Fail(const std::string &line, files::Error error = 0)
{
	Finish(kExitFailed, line, error);
}

std::string Read_Source(const std::string &path)
{
	files::File file = files::Open_For_Reading(path);
	if (file == files::kNoFile)
		Fail("cannot open source file " + Printable(path), files::Last_Error());

	std::string text;
	char buf[64 * 1024];
	for (;;) {
		long long n = files::Read(file, buf, sizeof buf);
		if (n < 0)
			Fail("cannot read source file " + Printable(path), files::Last_Error());
		if (n == 0)
			break;
		text.append(buf, size_t(n));
	}
	// All of it is in memory: closing a file only read cannot lose anything.
	files::Close(file);
	return text;
}

int Hex_Value(char c)
{
	// Not isxdigit: the locale must not decide what a digit is.
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

char Byte_Of(std::string_view token, unsigned line)
{
	int high = token.size() == 2 ? Hex_Value(token[0]) : -1;
	int low = token.size() == 2 ? Hex_Value(token[1]) : -1;
	if (high < 0 || low < 0)
		Fail("error in line " + std::to_string(line) + ": '" +
		     Shortened(token) + "' is not a hexadecimal byte");
	return char(high << 4 | low);
}

bool Is_Blank(char c)
{
	// CR counts as a blank so that sources with CR LF line ends read alike.
	return c == ' ' || c == '\t' || c == '\r';
}

std::string Assemble(std::string_view text)
{
	std::string code;
	unsigned line = 1;
	size_t i = 0;

	while (i < text.size()) {
		if (text[i] == '\n') {
			line++;
			i++;
		} else if (Is_Blank(text[i])) {
			i++;
		} else if (text[i] == ';') {
			while (i < text.size() && text[i] != '\n')
				i++;
		} else {
			size_t start = i;
			// A comment may follow a byte without a blank between.
			while (i < text.size() && text[i] != '\n' &&
			       !Is_Blank(text[i]) && text[i] != ';')
				i++;
			code += Byte_Of(text.substr(start, i - start), line);
		}
	}
	return code;
}

std::string Bgl_Image(const std::string &code)
{
	if (code.size() > UINT32_MAX)
		Fail(std::to_string(code.size()) +
		     " bytes of code are more than a BGL can hold");

	std::string image(kHeaderSize, '\0');
	image.replace(0, kMagic.size(), kMagic);
	uint32_t length = uint32_t(code.size());
	for (int k = 0; k < 4; k++)
		image[kLengthOffset + k] = char(length >> (8 * k) & 0xff);
	image += code;
	image += kTrailer;
	return image;
}

void Write_Bgl(const std::string &path, const std::string &image)
{
	if (!Write_File(path, image))
		Fail("cannot write output file " + Printable(path), files::Last_Error());
}

std::string Success_Line(size_t count)
{
	return std::to_string(count) + (count == 1 ? " byte" : " bytes") +
	       " assembled, no errors";
}

} // namespace

int Program_Main(int argc, char **argv)
{
	if (argc == 4 && argv[3] == kLogFlag)
		log_wanted = true;
	else if (argc != 3)
		Usage();

	std::string source = argv[1];
	std::string output = argv[2];

	std::string code = Assemble(Read_Source(source));
	Write_Bgl(output, Bgl_Image(code));
	Finish(kExitOk, Success_Line(code.size()));
}
