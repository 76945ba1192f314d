#pragma once

namespace korvelin {

// Boards start their programs with standard input closed, sometimes output
// too. A closed standard stream is opened onto /dev/null first, so that no
// file we open later takes its number: a log read as the keyboard, or a
// handle 0 that reads as "not open".
void OpenMissingStandardStreams();

}  // namespace korvelin
