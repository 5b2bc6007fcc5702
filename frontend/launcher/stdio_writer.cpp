/*
 * Writes answers to the standard streams, turning a failed write into exit status 1.
 */
#include "stdio_writer.h"

#include <cerrno>
#include <cstring>

bool Write_Whole(std::FILE *stream, const std::string &text)
{
	// A short write skips the flush, leaving errno as the write set it.
	return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
	       std::fflush(stream) == 0;
}

int Stdio_Writer::Tell(Stream stream, const std::string &text, int status)
{
	if (Write_Whole(stream == Stream::output ? stdout : stderr, text))
		return status;
	if (stream == Stream::output)
		Write_Whole(stderr, "Pemberlin: cannot write to standard output: " +
					    std::string(std::strerror(errno)) + ".\n");
	return 1;
}
