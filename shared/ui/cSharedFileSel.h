#pragma once
// The path picker: one dialog object, set up from a few settings, showing an Open or a Save As and
// leaving the outcome in public fields. After any of the four dialog methods read Cancelled first;
// the result fields mean something only when it is false. A cancel or a failing dialog never reaches
// the caller: it is logged and counts as cancelled.
#include <memory>
#include <string>
#include <vector>

class cSHAREDcDlg;

class cSharedFileSel {
public:
    cSharedFileSel();
    ~cSharedFileSel();

    bool Cancelled = false;
    std::string SelectedFilename;
    std::string SelectedPath;
    std::string SelectedDrive;  // never written: Linux paths have no drive
    std::string OutputFile;
    std::string WindowTitle;
    std::string DefaultFilename;

    void SetCaption(const std::string& Title) { WindowTitle = Title; }
    std::string PathPlusFilename() const;
    // Write-only settings of the dialog.
    void setDefaultPath(const std::string& vDefault);
    void setFilepattern(const std::string& Pattern);
    void setFilter(const std::string& FilterString);
    void setDefaultExt(const std::string& ExtensionMask);

    // Folder choice through the Open dialog: the user opens the folder and presses Open.
    void GetPath(long flags = 0);
    // Save As; the name in OutputFile, SelectedPath and SelectedFilename.
    void GetOutputFile(const std::string& Title, const std::string& DefaultFile, long flags = 0);
    // Open; the choice in SelectedPath and SelectedFilename.
    void GetFilename();
    // Open with multiple selection; Files is the 1-based list held 0-based (Files[0] is entry 1).
    void GetMultiFiles(std::string& Directory, std::vector<std::string>& Files, long& Counter, long flags);

    // The dialog object (tests look at what it was set to).
    cSHAREDcDlg& Dialog();

private:
    void DisplayDialog(bool save);

    std::string defaultPath_;
    std::unique_ptr<cSHAREDcDlg> dlg_;
};
