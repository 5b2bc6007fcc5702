// How Linux's programs write what they answer without a window: through
// the C library's standard streams, each write flushed at once.
#pragma once

#include "answer.h"

#include <cstdio>
#include <string>

// Writes all of `text` to `stream` and flushes it; whether all of it went
// out.
bool Write_Whole(std::FILE *stream, const std::string &text);

// A short write is an error, and so is a failed flush. The help or the
// version that did not go out is said on standard error, or the user sees
// a failure with no word of why; a refusal that did not is said nowhere.
class Stdio_Writer : public Answer_Writer {
public:
	int Tell(Stream stream, const std::string &text, int status) override;
};
