// The converter's command line: checks its arguments and files, then
// assembles the MDL into a new file that replaces the output only when whole.
#pragma once

namespace corvane {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The template, resolved against the working folder.
inline constexpr const char kTemplateName[] = "Data.dat";

void Print_Usage();

int Run(int argc, char **argv);

} // namespace corvane
