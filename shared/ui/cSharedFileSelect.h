#pragma once
// One-call questions for a folder, a file to open, a file name to save to and several files, each
// answered with a finished path. Every call uses a new file chooser and keeps nothing.
#include <string>
#include <vector>

class cSharedFileSelect {
public:
    // The chosen folder, or PathString when the user cancels.
    std::string GetPath(const std::string& PathString);
    // Folder/name of the chosen file, or "" when cancelled.
    std::string GetFile(const std::string& DefaultPath, const std::string& FileMask = {});
    std::string AskForFilename(const std::string& prompt, const std::string& DefaultFile,
                               const std::string& DefaultExtension = {});
    // Folder/name to save to, with the pattern's extension added when missing, or "" when cancelled.
    std::string GetOutputFilename(const std::string& prompt, const std::string& DefaultPath,
                                  const std::string& DefaultFile, const std::string& Filepattern);
    // The full paths of the chosen files, in order.
    std::vector<std::string> GetFiles(const std::string& Directory, const std::string& FileMask = {});
};

// The program-wide instance.
cSharedFileSelect& SharedFileSelect();
