#pragma once
// Shows a file in the desktop's plain-text editor (a message's source, a log).
#include <string>

// Starts the first installed plain-text editor with the file; false when none is installed or it
// could not be started. The file name goes as one argument: no shell ever reads it.
bool OpenInTextEditor(const std::string& file);
