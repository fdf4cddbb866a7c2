/*
 * Answers one-off questions through a fresh cSharedFileSel per call, turning its Cancelled flag
 * and path fields into a single returned path or list. Results join folder and name with "/". A
 * cancel yields the given folder for GetPath and an empty result everywhere else.
 */
#include "shared/ui/cSharedFileSelect.h"

#include <algorithm>

#include "shared/cSharedText.h"
#include "shared/cSharedFileSubs.h"
#include "shared/ui/cSharedFileSel.h"

namespace {
std::string Upper(const std::string& s) { return systext::Upper(s); }
}  // namespace

cSharedFileSelect& SharedFileSelect() {
    // Built on first use and kept for the rest of the run.
    static cSharedFileSelect instance;
    return instance;
}

std::string cSharedFileSelect::GetPath(const std::string& PathString) {
    cSharedFileSel sel;
    sel.setDefaultPath(PathString);
    sel.GetPath(0);
    return sel.Cancelled ? PathString : sel.SelectedPath;
}

std::string cSharedFileSelect::GetFile(const std::string& DefaultPath, const std::string& FileMask) {
    cSharedFileSel sel;
    if (!FileMask.empty()) sel.setFilepattern(FileMask);
    sel.setDefaultPath(DefaultPath);
    sel.GetFilename();
    return sel.Cancelled ? std::string() : sel.SelectedPath + "/" + sel.SelectedFilename;
}

std::string cSharedFileSelect::AskForFilename(const std::string& prompt, const std::string& DefaultFile,
                                              const std::string& DefaultExtension) {
    cSharedFileSel sel;
    sel.setFilepattern(DefaultExtension);
    // Only the folder of DefaultFile is used; its name is not offered in the dialog.
    sel.setDefaultPath(cSharedFileSubs::PathOnly(DefaultFile));
    sel.WindowTitle = prompt;
    sel.GetFilename();
    return sel.Cancelled ? std::string() : sel.SelectedPath + "/" + sel.SelectedFilename;
}

std::string cSharedFileSelect::GetOutputFilename(const std::string& prompt, const std::string& DefaultPath,
                                                 const std::string& DefaultFile, const std::string& Filepattern) {
    cSharedFileSel sel;
    sel.setFilepattern(Upper(Filepattern));
    sel.setDefaultPath(DefaultPath);
    sel.GetOutputFile(prompt, DefaultFile, 0);
    if (sel.Cancelled) return {};
    std::string r = sel.SelectedPath + "/" + sel.OutputFile;
    // The check ignores case and looks anywhere in the path: with Filepattern "*.txt" and ExtOnly
    // giving "txt", "/d/report" becomes "/d/report.TXT", while "/d/a.txt.bak" is left alone.
    std::string e = "." + Upper(cSharedFileSubs::ExtOnly(Filepattern));
    if (Upper(r).find(e) == std::string::npos) r += e;
    return r;
}

std::vector<std::string> cSharedFileSelect::GetFiles(const std::string& Directory, const std::string& FileMask) {
    cSharedFileSel sel;
    if (!FileMask.empty()) sel.setFilepattern(FileMask);
    sel.setDefaultPath(Directory);
    std::string dir = Directory;
    std::vector<std::string> files;
    long count = 0;
    sel.GetMultiFiles(dir, files, count, 0);
    std::vector<std::string> out;
    // A cancel or an empty choice gives an empty list.
    if (sel.Cancelled || count <= 0) return out;
    // A single choice arrives as one finished path and is taken as it is.
    if (count == 1) {
        out.push_back(files.front());
        return out;
    }
    // The start folder given takes the folder into the list's first entry; without one the folder
    // arrives apart and every entry is a name.
    std::string folder = Directory.empty() ? dir : files.front();
    // With a start folder the loop skips entry 0, which holds the folder itself.
    for (size_t i = Directory.empty() ? 0 : 1; i < files.size(); ++i) out.push_back(folder + "/" + files[i]);
    return out;
}
