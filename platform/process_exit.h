#pragma once

#include <string_view>

namespace korvelin {

// Work that must run however the process ends (the terminal's own modes, the
// cursor). Registered once by the console; run by HostExit and by the signal
// handlers. Each function must be safe to call more than once.
using ExitRestorer = void (*)();
void AddExitRestorer(ExitRestorer restorer);
void RunExitRestorers();

// A line on standard error, for whoever started the program when it cannot
// show its screen.
void WriteToStandardError(std::string_view line);

// Ends the process with the low 8 bits of the errorlevel, after the restorers.
[[noreturn]] void HostExit(int errorlevel);

}  // namespace korvelin
