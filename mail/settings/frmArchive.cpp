/*
 * Moves read mail out of the store's working folders into a tree of year and month folders under
 * Archive, then can pack month folders into one zip file each beside them. The mail_archive
 * functions work on paths and dates alone. The window reads its combo boxes, calls them in turn,
 * and reports their counts through the title, Label2, the log and a message box. Both runs let
 * window events through, so cmdOK_Click raises running_, which Exit, Esc and the close box check
 * before they act. Each run checks end_request::Pending between units of work and returns Stopped,
 * leaving the rest for a later run.
 */
#include "mail/settings/frmArchive.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "mail/model/StoreSettings.h"
#include "mail/model/clsMessage.h"
#include "mail/model/modLoadSaveMsg.h"
#include "mail/model/modSubs.h"
#include "platform/CaseBlindPath.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "shared/EndRequest.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDDelay.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSHAREDZipFiles.h"
#include "shared/mSHAREDZipModule.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedMath.h"
#include "shared/ui/cSharedLang.h"

namespace {
constexpr const char* kForm = "frmArchive";

// Every name and address compare in this file goes through this fold, so folder names and senders
// match in any case.
std::string Lower(std::string s) { return systext::Fold(s); }

// Pads a month to the two digits the folder names use: 5 gives "05", 12 gives "12".
std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The stored form "yyyy-MM-dd HH:mm:ss" is tried first, then ISO; an invalid result means no date,
// which ArchiveMail logs, leaving the file in place.
QDateTime ReadReceived(const std::string& text) {
    const QString t = QString::fromLatin1(text.c_str()).trimmed();
    QDateTime d = QDateTime::fromString(t, "yyyy-MM-dd HH:mm:ss");
    if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
    return d;
}

// Combo texts hold plain numbers ("2004", "31"); their leading number is rounded to an int.
int WholeNumber(const QString& text) { return int(std::lround(LeadingNumber(text.toStdString()))); }
}  // namespace

namespace mail_archive {

// Walks back from the requested day until it lies in the month: 30 February in a non-leap year
// first lands on 2 March, then steps back to 28 February. A day below 1 counts as 1; an impossible
// year or month gives a null date, which the window logs.
QDate CutoffDay(int year, int month, int day) {
    QDate first(year, month, 1);
    if (!first.isValid()) return {};
    QDate d = first.addDays(std::max(day, 1) - 1);
    while (d.month() != month) d = d.addDays(-1);
    return d;
}

// Reads REPLYADDRESS0 to REPLYADDRESS19 from the main store, so at most 20 accounts count; a
// setting in which ExtractEmail finds no address is left out.
std::vector<std::string> OwnerAddresses() {
    std::vector<std::string> owners;
    cSHAREDSettings& main = store_settings::MainStore();
    for (int n = 0; n < 20; ++n) {
        const std::string reply =
            modSubs::ExtractEmail(main.RetrieveSetting("REPLYADDRESS" + std::to_string(n), std::string()).toString());
        if (!reply.empty()) owners.push_back(reply);
    }
    return owners;
}

bool IsSentMail(const std::string& relativeFolder, const std::string& from, const std::vector<std::string>& owners) {
    const std::string folder = Lower(relativeFolder);
    if (folder.rfind("sent items/", 0) == 0) return true;
    const std::string sender = Lower(from);
    for (const std::string& owner : owners)
        if (sender.find(Lower(owner)) != std::string::npos) return true;
    return false;
}

// The trailing slash is added first so "Outbox" and "outbox/" compare alike; "bayes/" and
// "archive/" match anywhere in the path, while Outbox and Deleted match only at the top level.
bool SkipFolder(const std::string& relativeFolder) {
    std::string folder = Lower(platform::NormalizeSeparators(relativeFolder));
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder.find("bayes/") != std::string::npos || folder.find("archive/") != std::string::npos ||
           folder == "outbox/" || folder == "deleted/";
}

// Every "re re" is taken out, then the rest is padded with 50 spaces so the cut to its first 35
// characters never runs short; FileWithoutExt then drops the extension of what is left. The result
// is lower case.
std::string ShortenedBase(const std::string& fileName) {
    std::string name = Lower(fileName);
    for (size_t at; (at = name.find("re re")) != std::string::npos;) name.erase(at, 5);
    name = (name + std::string(50, ' ')).substr(0, 35);
    return cSharedFileSubs::FileWithoutExt(name);
}

// Gives the names MonthOfFolder reads back: mail received in November and not sent gives
// "<year>M11".
std::string MonthFolderName(const QDate& received, bool sent) {
    return std::to_string(received.year()) + "M" + TwoDigits(received.month()) + (sent ? " Sent Items" : "");
}

std::optional<std::pair<int, int>> MonthOfFolder(const std::string& name) {
    // "<year>M<two-digit month>", then nothing or " Sent Items", in any case.
    const size_t m = name.find_first_not_of("0123456789");
    // m is the first non-digit: the year must be one to four digits, followed by M and at least
    // two more characters. "2004M05 Sent Items" gives m = 4 and rest " Sent Items"; "12345M01"
    // fails on m > 4.
    if (m == 0 || m == std::string::npos || m > 4 || (name[m] != 'M' && name[m] != 'm') || name.size() < m + 3) return {};
    const std::string rest = name.substr(m + 3);
    if (!std::isdigit(static_cast<unsigned char>(name[m + 1])) || !std::isdigit(static_cast<unsigned char>(name[m + 2])) ||
        !(rest.empty() || Lower(rest) == " sent items"))
        return {};
    const int month = (name[m + 1] - '0') * 10 + (name[m + 2] - '0');
    if (month < 1 || month > 12) return {};
    // At most four digits reach stoi, so it cannot overflow.
    return std::pair{std::stoi(name.substr(0, m)), month};
}

// Lists every folder below the store root, skips those SkipFolder names, and for each EML file
// works out its read state, receive date and sender. These come from its headers or, for an empty
// file, from its name and file date. Read mail received before end goes into
// Archive/Y<year>/<month folder>, or is erased when empty; everything else stays. Counts go into
// the outcome.
ArchiveOutcome ArchiveMail(const std::string& storeRoot, const QDate& cutoff, const Progress& progress) {
    ErrorTrap trap("ArchiveMail", kForm);
    cSharedFileSubs& files = SharedFiles();
    ArchiveOutcome out;
    const std::string archive = cSharedFileSubs::Combine(storeRoot, "Archive");
    files.MkMissingDir(archive);
    // End is the midnight that starts the day after cutoff, so mail received at any time on the
    // cutoff day is earlier: cutoff 30 April gives end 1 May 00:00.
    const QDateTime end(cutoff.addDays(1), QTime(0, 0));
    const std::vector<std::string> owners = OwnerAddresses();

    FileNameList folders;
    // A failed listing is trapped and the run goes on with whatever was listed.
    if (Result<void> r = files.FillFoldersRecursed(storeRoot, "", folders); !r.ok()) trap(r.error());
    for (const std::string& relative : folders) {
        if (SkipFolder(relative)) continue;
        if (progress.Caption) progress.Caption("Archiving " + Lower(relative));
        const std::string folder = cSharedFileSubs::Combine(storeRoot, relative);
        FileNameList list;
        if (Result<void> r = files.FillFiles(folder, "EML", list); !r.ok()) trap(r.error());
        // The file count n only feeds the "File i/n" progress line.
        const long n = list.Count();
        long i = 0;
        for (const std::string& name : list) {
            ++i;
            const std::string path = cSharedFileSubs::Combine(folder, name);
            // An empty file holds no headers: its name's case and its date stand for them.
            const bool empty = files.FileSize(path) == 0;
            bool read = false;
            QDateTime received;
            std::string from;
            if (empty) {
                // An empty file counts as read when its name has no upper-case letters: "abc.eml"
                // is read, "Abc.eml" is not.
                read = name == Lower(name);
                received = files.FileDate(path);
            } else if (std::shared_ptr<clsMessage> message = modLoadSaveMsg::ReadMessageHeaders(path);
                       message && !message->StoredFilename().empty()) {
                read = message->Read();
                received = ReadReceived(message->ReceiveDate());
                from = message->From();
            } else {
                // Unreadable: the reader has logged why; the file stays where it is.
                ++out.Failed;
                continue;
            }
            // A file with no usable date is logged but neither moved nor counted as failed.
            if (!received.isValid()) {
                SharedLog().AddAction("No receive date in " + path + ", not archived", "ArchiveMail", kForm);
            } else if (read && received < end) {
                const bool sent = IsSentMail(relative, from, owners);
                // Year folders carry a Y before the year ("Y2004"), which ZipArchives drops when
                // it compares years.
                const std::string year = cSharedFileSubs::Combine(archive, "Y" + std::to_string(received.date().year()));
                const std::string month = cSharedFileSubs::Combine(year, MonthFolderName(received.date(), sent));
                files.MkMissingDir(month);
                bool done;
                if (empty) {
                    // An empty file has nothing to archive, so it is erased and counted as moved.
                    done = files.EraseFile(path);
                } else {
                    // A long name is cut as the message goes, so the archive never renames a message
                    // it leaves where it is.
                    const std::string base =
                        name.size() > 65 ? ShortenedBase(name) : cSharedFileSubs::FileWithoutExt(name);
                    done = files.MoveFile(path, modSubs::GetUnusedFilename(true, month, base, ".EML"));
                }
                if (done) {
                    ++out.Moved;
                } else {
                    // The move's error goes to the trap and the file stays, counted under Failed.
                    trap(files.LastError());
                    ++out.Failed;
                }
            }
            // Every 25th file updates the progress line and calls RegularDoEvents, rather than
            // doing so for each file.
            if (i % 25 == 0) {
                if (progress.Line) progress.Line("File " + std::to_string(i) + "/" + std::to_string(n));
                SharedDelay().RegularDoEvents();
            }
            // Each message is whole in one place or the other: a safe point to stop at when the
            // program is asked to end. The rest is archived by the next run.
            if (end_request::Pending()) {
                out.Stopped = true;
                return out;
            }
        }
        // After each folder, events run once more; a request to end raised during them stops the
        // run before the next folder.
        SharedDelay().RegularDoEvents();
        if (end_request::Pending()) {
            out.Stopped = true;
            break;
        }
    }
    return out;
}

// Lists the archive folder with a wide name pattern, narrows the list with IsWorkName, then
// removes and logs each match.
void ClearUnfinishedZips(const std::string& archiveFolder) {
    ErrorTrap trap("ClearUnfinishedZips", kForm);
    platform::ListOptions options;
    options.birthTime = false;
    // Only the names a month's zip file is written under (see mSHAREDZipModule::WorkName): a file of
    // the user's beside the archives ("2004M05.zip.backup") is no leftover of ours, whatever its name.
    Result<std::vector<platform::DirEntry>> listed = platform::ListFolder(archiveFolder, ".*.corvex-zip*", options);
    if (!listed) {
        trap(listed.error());
        return;
    }
    for (const platform::DirEntry& entry : listed.value()) {
        // The pattern is only a first filter: folders, and names IsWorkName rejects, are skipped.
        if (entry.facts.isFolder || !mSHAREDZipModule::IsWorkName(entry.name)) continue;
        const std::string path = cSharedFileSubs::Combine(archiveFolder, entry.name);
        // A file that cannot be removed is trapped, and the loop goes on to the rest.
        if (Result<void> removed = platform::RemoveFile(path); !removed) {
            trap(removed.error());
            continue;
        }
        SharedLog().AddAction("A zip file cut off by a stopped program was removed: " + path, "ClearUnfinishedZips",
                              kForm);
    }
}

// Walks Archive/Y<year>/<month folder> for years up to zipYear and month folders up to the limit
// month. For each month it queues the messages its zip file lacks or holds older, then writes
// them. One zip object is set up anew for each month. Failures are logged and listed by zip file
// name; a request to end returns before the next write, or after an aborted one.
ZipOutcome ZipArchives(const std::string& archiveFolder, int zipYear, int zipMonth) {
    ErrorTrap trap("ZipArchives", kForm);
    cSharedFileSubs& files = SharedFiles();
    ZipOutcome out;

    FileNameList years;
    if (Result<void> r = files.FillFolders(archiveFolder, years); !r.ok()) trap(r.error());
    cSHAREDZipFiles zip;
    zip.setRecurseFolders(false);
    for (const std::string& yearEntry : years) {
        const std::string yearName = cSharedFileSubs::RemoveSlashFromEnd(yearEntry);
        // The first character, the Y, is dropped before the number is read: "Y2005" with zipYear
        // 2004 is skipped. The min keeps substr legal on an empty name.
        if (LeadingNumber(yearName.substr(std::min<size_t>(1, yearName.size()))) > zipYear) continue;
        const std::string yearFolder = cSharedFileSubs::Combine(archiveFolder, yearName);
        FileNameList months;
        if (Result<void> r = files.FillFolders(yearFolder, months); !r.ok()) trap(r.error());
        for (const std::string& monthEntry : months) {
            const std::string name = cSharedFileSubs::RemoveSlashFromEnd(monthEntry);
            // A month's two folders, its mail and its sent mail, go together: compared by their
            // names, " Sent Items" put the sent mail of the last month chosen after it.
            const auto month = MonthOfFolder(name);
            // Pairs compare year first, then month: with the limit (2004, 5), "2004M05 Sent Items"
            // gives (2004, 5) and is zipped, while "2004M06" gives (2004, 6) and is skipped.
            if (!month || std::pair{zipYear, zipMonth} < *month) continue;
            const std::string monthFolder = cSharedFileSubs::Combine(yearFolder, name);
            // The zip file sits directly in the archive folder and is named after the month
            // folder, so a month's sent mail gets its own "<year>M<mm> Sent Items.zip".
            const std::string zipFile = cSharedFileSubs::Combine(archiveFolder, name + ".zip");
            FileNameList messages;
            if (Result<void> r = files.FillFiles(monthFolder, "eml", messages); !r.ok()) trap(r.error());
            // Only a month with messages its zip file lacks (or holds older) is written: a zip file
            // is touched only when it gets messages.
            std::unordered_map<std::string, long long> archived;
            (void)mSHAREDZipModule::ArchivedTimes(zipFile, archived);   // an unreadable one fails below
            // Called before each month's files are added, since one zip object serves every month.
            zip.Setup();
            long toAdd = 0;
            for (const std::string& m : messages) {
                const std::string path = cSharedFileSubs::Combine(monthFolder, m);
                // A message already in the zip file is added again only when NewerThanArchived
                // says its file is newer; when Stat fails, it is added.
                const auto stored = archived.find(m);
                if (stored != archived.end()) {
                    const auto facts = platform::Stat(path);
                    if (facts && !mSHAREDZipModule::NewerThanArchived(facts->modified.toSecsSinceEpoch(), stored->second))
                        continue;
                }
                if (Result<void> r = zip.AddFile(path); !r.ok()) trap(r.error());
                ++toAdd;
            }
            if (toAdd == 0) continue;   // an empty month makes no archive, and a zipped one stays as it is
            // A request to end raised while the month was listed returns before its zip file is
            // touched.
            if (end_request::Pending()) {
                out.Stopped = true;
                return out;
            }
            zip.setZipFileName(zipFile);
            zip.setUpdatingZip(files.FileExists(zipFile));
            zip.setRootDirectory(monthFolder);
            const long status = zip.MakeZipFile();
            // Status 0 means written and ZE_ABORT means the write was stopped; any other status is
            // logged with the zip library's message, the month's zip file name is listed, and the
            // loop goes on.
            if (status == 0) {
                ++out.Zipped;
            } else if (status == mSHAREDZipModule::ZE_ABORT) {
                // The zip file is as it was; its month is zipped by the next run.
                out.Stopped = true;
                return out;
            } else {
                SharedLog().AddAction("Could not write " + zipFile + " (" + std::to_string(status) + "): " +
                                          zip.GetLastMessage(),
                                      "ZipArchives", kForm);
                out.Failed.push_back(name + ".zip");
            }
        }
    }
    return out;
}

}  // namespace mail_archive

// ---------------------------------------------------------------------------------------------
// the window

frmArchive::frmArchive(QWidget* parent) : QDialog(parent) {
    setObjectName(kForm);
    setWindowTitle("Mail Archival");
    setModal(true);
    setWindowIcon(QApplication::windowIcon());

    Label1 = new QLabel(
        "All mail dated on or before the selected month and year will be moved into the Archive folder, and "
        "stored in subfolders using the year and month as their name.  (E.g. May 2002 email will be stored in "
        "2002\\05)",
        this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Label2 = new QLabel("'Sent Items' will be stored in Archive\\YYYY\\Sent Items\\MM", this);
    Label2->setObjectName("Label2");
    Label2->setWordWrap(true);
    // Creates each combo box with this window as its parent and the object name given.
    auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    chkArchiveMail = new QCheckBox("Archive mail older than:", this);
    chkArchiveMail->setObjectName("chkArchiveMail");
    // Archiving starts checked and zipping does not; cmdOK_Click runs each part only while its box
    // is checked.
    chkArchiveMail->setChecked(true);
    cmbDay = combo("cmbDay");
    cmbMonth = combo("cmbMonth");
    cmbYear = combo("cmbYear");
    chkZipMail = new QCheckBox("Zip archived mail older than:", this);
    chkZipMail->setObjectName("chkZipMail");
    chkZipMail->setChecked(false);
    cmbZipMonth = combo("cmbZipMonth");
    cmbZipYear = combo("cmbZipYear");
    cmdOK = new QPushButton("Archive Now", this);
    cmdOK->setObjectName("cmdOK");
    cmdExit = new QPushButton("Exit", this);
    cmdExit->setObjectName("cmdExit");

    auto* grid = new QGridLayout;
    grid->addWidget(chkArchiveMail, 0, 0);
    grid->addWidget(cmbDay, 0, 1);
    grid->addWidget(cmbMonth, 0, 2);
    grid->addWidget(cmbYear, 0, 3);
    grid->addWidget(chkZipMail, 1, 0);
    grid->addWidget(cmbZipMonth, 1, 2);
    grid->addWidget(cmbZipYear, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdExit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(grid);
    layout->addWidget(Label2);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &frmArchive::cmdOK_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmArchive::cmdExit_Click);

    SharedLang().TranslateForm(this);
    FillCombos();
    Cancelled = false;
    // The zip library is linked into the program, so zipping is always on offer.
}

// The archive default is the day 30 days before now, in year, month and day. The zip default is
// that month, in last year's entry. From mid-June, archiving defaults to mid-May of this year and
// zipping to May of last year.
void frmArchive::FillCombos() {
    const QDate d = platform::Now().addDays(-30).date();
    const int thisYear = platform::Now().date().year();
    for (QComboBox* years : {cmbYear, cmbZipYear}) {
        years->clear();
        // Eleven years, from ten years back to this one. d's year is this year or last, so
        // findText below always finds it.
        for (int y = thisYear - 10; y <= thisYear; ++y) years->addItem(QString::number(y));
    }
    cmbYear->setCurrentIndex(cmbYear->findText(QString::number(d.year())));
    // The second-to-last entry is always last year.
    cmbZipYear->setCurrentIndex(cmbZipYear->count() - 2);
    const QLocale locale;
    for (QComboBox* months : {cmbMonth, cmbZipMonth}) {
        months->clear();
        // Month names come from the locale, so a choice is read by its index, never its text:
        // index 0 is January.
        for (int m = 1; m <= 12; ++m) months->addItem(locale.monthName(m, QLocale::LongFormat));
        months->setCurrentIndex(d.month() - 1);
    }
    cmbDay->clear();
    // Every month offers 31 days; CutoffDay moves a day the month lacks back to its last day.
    for (int day = 1; day <= 31; ++day) cmbDay->addItem(QString::number(day));
    cmbDay->setCurrentIndex(d.day() - 1);
}

void frmArchive::ArchiveMail() {
    ErrorTrap trap("ArchiveMail", kForm);
    // The progress line overwrites Label2, so its text is kept here and put back after the run.
    const QString keptLabel = Label2->text();
    cSHAREDSubs subs;
    subs.BusyMouse();

    // The month is the combo index plus one, so localized month names do not matter here.
    const QDate cutoff =
        mail_archive::CutoffDay(WholeNumber(cmbYear->currentText()), cmbMonth->currentIndex() + 1,
                                WholeNumber(cmbDay->currentText()));
    // Only an impossible year or month yields no date; the cursor is set back before returning.
    if (!cutoff.isValid()) {
        SharedLog().AddAction("No archive day chosen", "ArchiveMail", kForm);
        subs.NormalMouse();
        return;
    }
    // Shows the day the run really uses: 31 with April selected becomes 30.
    cmbDay->setCurrentIndex(cutoff.day() - 1);

    mail_archive::Progress progress;
    // Progress goes to the window title ("Archiving <folder>") and to Label2 ("File 25/300"),
    // converted from system text.
    progress.Caption = [this](const std::string& text) { setWindowTitle(platform::FromSystemText(text)); };
    progress.Line = [this](const std::string& text) { Label2->setText(platform::FromSystemText(text)); };
    const mail_archive::ArchiveOutcome out = mail_archive::ArchiveMail(modSubs::MessageStorePath, cutoff, progress);
    // MovedAny is only ever set here, so it stays true across later runs in the same display.
    if (out.Moved > 0) MovedAny = true;
    Label2->setText(keptLabel);
    subs.NormalMouse();
    if (out.Stopped) {
        // Nobody is there to read a box at the end of a session.
        SharedLog().AddAction("Archiving stopped as the program ends, " + std::to_string(out.Moved) +
                                  " file(s) moved; the next run archives the rest",
                              "ArchiveMail", kForm);
        return;
    }

    // The title still shows the last folder archived, so it is replaced before the report appears.
    setWindowTitle("Archiving Complete");
    std::string report = std::to_string(out.Moved) + " file(s) moved";
    // Failures are only counted here; each one was logged where it happened.
    if (out.Failed > 0)
        report += "\r\n" + std::to_string(out.Failed) + " file(s) could not be moved and were left in place (see the log)";
    platform::MsgBox(report, platform::vbOKOnly, {}, this);
}

// Zips archive month folders up to the chosen zip month and speaks only on failure; a successful
// run shows nothing.
void frmArchive::ZipArchives() {
    const int year = WholeNumber(cmbZipYear->currentText());
    const mail_archive::ZipOutcome out =
        mail_archive::ZipArchives(modSubs::ArchivePath, year, cmbZipMonth->currentIndex() + 1);
    if (out.Stopped) {
        SharedLog().AddAction("Zipping stopped as the program ends; the next run zips the rest", "ZipArchives", kForm);
    } else if (!out.Failed.empty()) {
        std::string text = "These zip files could not be written completely (the messages are still in their "
                           "archive folders):";
        for (const std::string& f : out.Failed) text += "\r\n" + f;
        platform::MsgBox(text, platform::vbOKOnly | platform::vbExclamation, {}, this);
    }
}

void frmArchive::cmdOK_Click() {
    // The run lets window messages through; a second run or an unload must not start under it.
    if (running_) return;
    running_ = true;
    cmdOK->setEnabled(false);
    cmdExit->setEnabled(false);
    if (chkArchiveMail->isChecked()) ArchiveMail();
    // Zipping is skipped when the program was asked to end during archiving.
    if (chkZipMail->isChecked() && !end_request::Pending()) ZipArchives();
    Cancelled = false;
    running_ = false;
    // The buttons were disabled for the run as well as guarded by running_; they come back only
    // once it is over.
    cmdOK->setEnabled(true);
    cmdExit->setEnabled(true);
}

// Exit hides the window rather than rejecting it, and only this path sets Cancelled; it does
// nothing while a run is under way.
void frmArchive::cmdExit_Click() {
    if (running_) return;
    Cancelled = true;
    hide();
    // Runs pending events once so the hide takes effect before the slot returns.
    QCoreApplication::processEvents();
}

void frmArchive::reject() {
    // Esc leaves like the close box: Cancelled keeps its value.
    if (running_) return;
    QDialog::reject();
}

void frmArchive::closeEvent(QCloseEvent* event) {
    // The close box is refused while a run is under way, so the window cannot be unloaded under
    // it.
    if (running_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
