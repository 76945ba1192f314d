#pragma once

#include <string>

namespace korvelin {

// A run told to stop from outside: the board hangs up on a dropped caller
// (SIGHUP), the system shuts down (SIGTERM), or an interrupt arrives as a
// signal where no keyboard is ours (SIGINT). Ending at once would leave the
// work directory with the caller's files and no report; instead the signal
// only notes the request, and the run stops its tool and ends through its
// normal end. Ctrl-C typed at our own keyboard is a key, not a signal.

// From here on SIGHUP, SIGTERM and SIGINT only note a stop request (the first
// one's number is kept).
void ArmStopRequests();
// Gives those signals back the handling they had before arming (for tests).
void DisarmStopRequests();

// A closed output (SIGPIPE: whoever read our screen lines has gone) is no
// reason to end a run: from here on a write to it just fails.
void IgnoreClosedOutput();

bool StopRequested();
// The number of the signal that asked first; 0 when none did.
int StopSignal();

// What the signal handler does; tests call it directly.
void RequestStop(int signal_number);
// Forgets a request (for tests).
void ClearStopRequest();

// "SIGHUP", "SIGTERM", "SIGINT"; "Signal <n>" for others.
std::string SignalName(int signal_number);

}  // namespace korvelin
