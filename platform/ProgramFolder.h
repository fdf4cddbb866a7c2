#pragma once
// "Beside the program": the folder that holds the program's settings, log and the libraries it
// loads at run time. The executable's folder when it is writable, otherwise $XDG_DATA_HOME/corvex.
#include <string>

namespace platform {
std::string ProgramFolder();                  // no trailing '/'
void SetProgramFolder(const std::string& dir);  // tests point it at a temporary folder
std::string ExecutableFolder();               // where the executable and its libraries lie
std::string ExecutableName();                 // without extension
}  // namespace platform
