#pragma once
// "Beside the program": the folder that holds the program's settings, logs and mail store:
// $XDG_DATA_HOME/corvex (created 0700), or the executable's folder when that already holds
// Corvex.ini (a portable set-up). The libraries loaded at run time lie beside the executable.
#include <optional>
#include <string>

namespace platform {
std::string ProgramFolder();                  // no trailing '/'
void SetProgramFolder(const std::string& dir);  // tests point it at a temporary folder
std::string ExecutableFolder();               // where the executable, its libraries and help lie
void SetExecutableFolder(std::optional<std::string> dir);  // tests stand in a folder; nullopt: the real one
// Where the libraries loaded at run time are looked for: the executable's folder, never the
// program folder, which holds what mail and users write. Tests point it at their own folder.
std::string LibraryFolder();
void SetLibraryFolder(const std::string& dir);
std::string ExecutableName();                 // without extension
}  // namespace platform
