// Pemberlin without a window: Convert's whole sequence run from a terminal,
// a shell loop or an editor's build key. It is the sequence's third view,
// beside the two windows: its timers are deadlines and its watches are the
// children, waited on in a small loop of its own through the platform
// layer, so it needs no display and never spins.
#pragma once

#include "command_line.h"

#include <string>

// Where a run without a window writes. Each call returns whether all of it
// went out.
class Console_Text {
public:
	virtual ~Console_Text() = default;
	// The status line, as one line.
	virtual bool Write_Status(const std::string &line) = 0;
	// A message as the window's error box shows it, one or more lines.
	virtual bool Write_Message(const std::string &message) = 0;
};

// The status on standard output, the messages on standard error.
class Standard_Text : public Console_Text {
public:
	bool Write_Status(const std::string &line) override;
	bool Write_Message(const std::string &message) override;
};

// The status and the messages kept, for a program with nowhere to write
// them as they come (a Windows program started from Explorer).
class Gathered_Text : public Console_Text {
public:
	bool Write_Status(const std::string &line) override;
	bool Write_Message(const std::string &message) override;
	const std::string &Text() const { return text_; }

private:
	std::string text_;
};

// Converts line.source into line.output in the working folder, as the
// window's Convert does, and deletes Test.bgl afterwards as its Exit does,
// unless line.keep. Returns the exit status: 0 once the MDL is written, 1
// when a refusal, the assembler or the converter failed, or the text could
// not be written. An interrupt (Ctrl+C, SIGTERM, SIGHUP) ends the assembler
// as Cancel does and lets a converter finish; the program then ends by the
// interrupt, once nothing of the run is left running.
int Convert_In_Console(const Command_Line &line, Console_Text &text);
