/*
 * Wraps one lazily made cSHAREDcDlg in a file chooser. The setters and the four Get methods
 * configure it, and DisplayDialog shows it and splits the chosen name into SelectedPath and
 * SelectedFilename. Settings stay on the instance between calls, so the filter, default folder and
 * default name carry over to the next dialog unless a method sets them again.
 */
#include "shared/ui/cSharedFileSel.h"

#include "platform/ProgramFolder.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/cSHAREDcDlg.h"
#include "shared/ui/cSharedLang.h"

namespace {
constexpr const char* kModule = "cSHAREDFileSel";
bool IsSlash(char c) { return c == '/' || c == '\\'; }
}  // namespace

cSharedFileSel::cSharedFileSel() = default;
cSharedFileSel::~cSharedFileSel() = default;

cSHAREDcDlg& cSharedFileSel::Dialog() {
    if (!dlg_) dlg_ = std::make_unique<cSHAREDcDlg>();
    return *dlg_;
}

std::string cSharedFileSel::PathPlusFilename() const {
    return cSharedFileSubs::AddSlashIfMissing(SelectedPath) + SelectedFilename;
}

void cSharedFileSel::setDefaultPath(const std::string& vDefault) {
    std::string v = vDefault;
    // A doubled separator at the end loses one; a single one stays.
    if (v.size() > 2 && IsSlash(v[v.size() - 1]) && IsSlash(v[v.size() - 2])) v.pop_back();
    // So "/data//" is kept as "/data/", while "//" alone, only two characters, is left whole.
    defaultPath_ = v;
}

void cSharedFileSel::setFilepattern(const std::string& Pattern) {
    // The pattern serves as both description and pattern of a single pair, e.g. "*.txt" becomes
    // "*.txt | *.txt", and index 1 picks that pair.
    Dialog().setFilter(Pattern + " | " + Pattern);
    Dialog().setFilterIndex(1);
}

void cSharedFileSel::setFilter(const std::string& FilterString) {
    Dialog().setFilter(FilterString);
    Dialog().setFilterIndex(1);
}

void cSharedFileSel::setDefaultExt(const std::string& ExtensionMask) { Dialog().setDefaultExt(ExtensionMask); }

void cSharedFileSel::GetPath(long flags) {
    // Path must exist; without the caller's file-must-exist bit the instruction text is accepted as
    // the name, and the folder it stands in is the answer.
    Dialog().setFlags(flags | 0x800);
    Dialog().setFilename(SharedLang().GetTranslation("Select path then click OPEN"));
    DisplayDialog(false);
}

void cSharedFileSel::GetOutputFile(const std::string& Title, const std::string& DefaultFile, long flags) {
    // DisplayDialog later replaces this with the file part of DefaultFilename whenever that field
    // is set, so DefaultFile counts only while the field is empty.
    Dialog().setFilename(!DefaultFile.empty() ? DefaultFile : DefaultFilename);
    WindowTitle = Title;
    Dialog().setFlags(flags | 0x7F8802);
    Dialog().setCancelError(true);
    DisplayDialog(true);
}

void cSharedFileSel::GetFilename() {
    // Clears any flags left by an earlier call on this instance.
    Dialog().setFlags(0);
    DisplayDialog(false);
}

void cSharedFileSel::GetMultiFiles(std::string& Directory, std::vector<std::string>& Files, long& Counter, long flags) {
    // Or, never a sum: a second call on the same instance must not carry the multiple-selection bit
    // into the next one up.
    Dialog().setFlags(Dialog().flags() | 512 | flags);
    Dialog().setInitDir(defaultPath_);
    DisplayDialog(false);
    if (Cancelled) return;
    Dialog().ParseMultiFileName(Directory, Files, Counter);
}

void cSharedFileSel::DisplayDialog(bool save) {
    cSHAREDcDlg& d = Dialog();
    d.setCancelError(true);
    // Once filled in, the program folder stays as this instance's default folder for later calls.
    if (defaultPath_.empty()) defaultPath_ = platform::ProgramFolder();
    if (!DefaultFilename.empty()) d.setFilename(cSharedFileSubs::FileOnly(DefaultFilename));
    d.setInitDir(defaultPath_);
    d.setDialogTitle(WindowTitle);
    Result<void> r = save ? d.ShowSave() : d.ShowOpen();
    // With cancel-as-error on, a cancel also arrives here as a failing result, so it is logged
    // like any other failure.
    if (!r.ok()) {
        SharedLog().AddAction(r.error().description + " (" + std::to_string(r.error().number) + ")", "DisplayDialog",
                              kModule);
        Cancelled = true;
        return;
    }
    cSHAREDDelay().newDoEvents();
    const std::string& name = d.Filename();
    size_t slash = name.find_last_of("/\\");
    SelectedFilename = slash == std::string::npos ? name : name.substr(slash + 1);
    // Traced: "/home/u/a.txt" gives "a.txt" and "/home/u". A bare "a.txt" gives "./", trimmed to
    // ".". "/a.txt" keeps "/" because a one-character path keeps its separator.
    std::string path = slash == std::string::npos ? std::string("./") : name.substr(0, slash + 1);
    if (path.size() > 1 && IsSlash(path.back())) path.pop_back();
    SelectedPath = path;
    if (save) {
        // OutputFile holds the name only. A chosen name ending in a separator leaves it empty, and
        // that counts as cancelled.
        OutputFile = SelectedFilename;
        if (OutputFile.empty()) {
            Cancelled = true;
            return;
        }
    }
    Cancelled = false;
}
