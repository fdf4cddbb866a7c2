#pragma once
// "Mail Archival": moves every read message received on or before a chosen day out of the store's
// working folders into Archive/Y<yyyy>/<yyyy>M<mm> (sent mail into "<yyyy>M<mm> Sent Items"), and can
// then pack month folders up to a chosen month into Archive/<month folder>.zip. The month folders
// stay as they are after zipping; a later run adds to the same zip files.
//
// The opener shows the window modally, then rescans its folder caches when MovedAny is set.
#include <QDate>
#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLabel;
class QPushButton;

namespace mail_archive {

// The day a choice of year, month (1-12) and day stands for: a day the month lacks becomes the
// month's last day (31 April gives 30 April).
QDate CutoffDay(int year, int month, int day);

// The addresses that mark a message as the owner's own sent mail: the accounts' reply addresses
// (bare, lower case, empty ones left out).
std::vector<std::string> OwnerAddresses();

// Sent mail: anything in Sent Items or below it (relativeFolder is the folder below the store root,
// with a trailing '/'), or a message whose From holds one of the owner's addresses.
bool IsSentMail(const std::string& relativeFolder, const std::string& from, const std::vector<std::string>& owners);

// Folders the archive leaves alone: the spam folders, the archive tree itself, and the top-level
// Outbox and Deleted folders (relativeFolder as above, any case).
bool SkipFolder(const std::string& relativeFolder);

// The base name a message file whose name is longer than 65 characters is archived under.
std::string ShortenedBase(const std::string& fileName);

// The month folder's name for a receive date: "2004M05", "2004M05 Sent Items".
std::string MonthFolderName(const QDate& received, bool sent);

struct Progress {
    std::function<void(const std::string&)> Caption;   // "Archiving <folder>"
    std::function<void(const std::string&)> Line;      // "File 25/300"
};

struct ArchiveOutcome {
    long Moved = 0;    // archived (or, when empty, erased)
    long Failed = 0;   // in range but left in place (each one logged)
    bool Stopped = false;   // the program is ending: the run stopped between two messages
};

// Moves the read mail received before the end of `cutoff` from every store folder into the
// archive tree below storeRoot/Archive. Mail it does not move keeps its name. Stops after the
// message in hand when the program is asked to end; a later run moves the rest.
ArchiveOutcome ArchiveMail(const std::string& storeRoot, const QDate& cutoff, const Progress& progress = {});

struct ZipOutcome {
    long Zipped = 0;                    // month folders written to their zip files
    std::vector<std::string> Failed;    // zip files that could not be written completely
    bool Stopped = false;               // the program is ending: the zip file in hand was left as it was
};

// The year and month of an archive month folder ("2004M05", "2004M05 Sent Items", in any case);
// nothing for a folder of another name.
std::optional<std::pair<int, int>> MonthOfFolder(const std::string& name);

// Zips every month folder (its mail and its sent mail) up to and including the limit month into
// archiveFolder/<name>.zip, adding to zip files that exist; folders of other names stay as they are. A zip file is written only when its month holds messages it lacks or holds
// older. Nothing is deleted. Stops when the program is asked to end, the zip file in hand left as
// it was; a later run zips the rest.
ZipOutcome ZipArchives(const std::string& archiveFolder, int zipYear, int zipMonth);

// A month's zip file is written under a work name of the program's own and takes its place once
// complete (mSHAREDZipModule::WorkName): a program stopped while it zipped leaves a file of that name
// in the archive folder. Removes every such file there, and nothing else; the caller is the store's
// only writer, so none of them is still being written. The log names each.
void ClearUnfinishedZips(const std::string& archiveFolder);

}  // namespace mail_archive

class frmArchive : public QDialog {
    Q_OBJECT
public:
    explicit frmArchive(QWidget* parent = nullptr);

    // True when the window was left with Exit.
    bool Cancelled = false;
    // Set once an "Archive Now" in this display moved any message.
    bool MovedAny = false;

    QCheckBox* chkArchiveMail = nullptr;
    QComboBox* cmbDay = nullptr;
    QComboBox* cmbMonth = nullptr;
    QComboBox* cmbYear = nullptr;
    QCheckBox* chkZipMail = nullptr;
    QComboBox* cmbZipMonth = nullptr;
    QComboBox* cmbZipYear = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdExit = nullptr;

public slots:
    void cmdOK_Click();
    void cmdExit_Click();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FillCombos();
    void ArchiveMail();
    void ZipArchives();

    bool running_ = false;
};
