/*
 * Runs the program's update check in a small window: it fetches the update server's version file,
 * compares the version it names with the running one, shows release notes on request and downloads
 * the installer into a folder the user picks. CheckForUpdate fills the fields that the buttons and
 * the download steps use later: updateUrl_, detailsUrl_, updateFilename_, progUrl_ and sha256_. A
 * nested busy count disables the transfer buttons while a request runs. The checking_ flag keeps
 * transfer progress from overwriting the status line during the version-file fetch. The last check
 * day is kept in settings so DoCheckNow can space automatic checks a week apart.
 */
#include "shared/ui/fSHAREDUpdater.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "shared/cSHAREDSettings.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedDateSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/PictureBox.h"
#include "shared/ui/cSHAREDInternet.h"
#include "shared/ui/cSharedFileSel.h"
#include "shared/ui/cSharedLang.h"
#include "shared/ui/cSharedProgress.h"
#include "shared/ui/fSHAREDProxy.h"

namespace {

const char* kMakerWebAddress = "https://corvex.example.org";
constexpr long kInstallerMinimum = 25000;   // anything smaller is an error page, not an installer

// Converts text in the system code page to a QString for display.
QString Q(const std::string& s) { return platform::FromSystemText(s); }

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Case-insensitive substring test, done by upper-casing both sides; used to spot HTML error pages
// in server replies.
bool ContainsNoCase(const std::string& haystack, const std::string& needle) {
    return Upper(haystack).find(Upper(needle)) != std::string::npos;
}

// Strips spaces, tabs and line breaks from both ends; all-blank input gives "".
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Drops every carriage return, so version files with CRLF line ends read the same as LF ones.
std::string WithoutCR(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

// Falls back to a fixed title when there is no application object or it has no name.
std::string ProgramTitle() {
    const QString name = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
    return name.isEmpty() ? std::string("Corvex") : name.toStdString();
}

// The leading whole number of a version piece, blanks ignored; 0 without one. Held as the 16-bit
// number the version file format allows.
int LeadingNumber(const std::string& s, size_t& digits) {
    long n = 0;
    digits = 0;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        ++digits;
        // Accumulation stops once n reaches 100000, so a long digit string cannot overflow; the
        // cap then gives, for example, "99999" → 32767 and "1234567" → 32767.
        if (n < 100000) n = n * 10 + (s[i] - '0');
    }
    return int(std::min(n, 32767L));
}

// A SHA-256 in hexadecimal from the version file's third line: the last run of 64 hex digits on it
// ("sha256: ab12..." or the digits alone); "" when the line names none.
std::string ShaFromLine(const std::string& line) {
    std::string best, run;
    // The trailing blank closes a run that ends the line, so a bare 64-digit checksum is still
    // seen; runs of any other length are dropped, and digits are lower-cased to match
    // QCryptographicHash's hex output.
    for (char c : line + " ") {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            run += char(std::tolower(static_cast<unsigned char>(c)));
        } else {
            if (run.size() == 64) best = run;
            run.clear();
        }
    }
    return best;
}

std::string FileSha256(const std::string& path) {
    // Returns "" when the file cannot be opened or read, and that never equals a stored checksum.
    QFile f(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return {};
    return hash.result().toHex().toStdString();
}

// The locale's date separator: the first character of its short date pattern that is no field letter.
QString DateSeparator(const QLocale& locale) {
    // For example "dd/MM/yyyy" gives "/" and "d.M.yy" gives "."; a pattern made only of letters
    // falls back to "/".
    for (QChar c : locale.dateFormat(QLocale::ShortFormat))
        if (!c.isLetter()) return QString(c);
    return QStringLiteral("/");
}

}  // namespace

// Builds day, month abbreviation and year joined by the locale's separator. DoCheckNow parses this
// form back, trying the current locale and then the C locale.
std::string fSHAREDUpdater::DateText(const QDate& day) {
    const QLocale locale;
    const QString sep = DateSeparator(locale);
    return platform::ToSystemText(locale.toString(day, QStringLiteral("dd")) + sep + locale.toString(day, QStringLiteral("MMM")) +
                              sep + locale.toString(day, QStringLiteral("yyyy")));
}

// Builds the window's widgets in code and wires the buttons and the internet object's signals. It
// ends with Form_Load, so the title, version label and check box are filled before the first
// check.
fSHAREDUpdater::fSHAREDUpdater(cSHAREDSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings), cInternet_(std::make_unique<cSHAREDInternet>(&settings)) {
    setObjectName("fSHAREDUpdater");
    auto* lay = new QVBoxLayout(this);
    Frame1 = new QFrame(this);
    Frame1->setObjectName("Frame1");
    Frame1->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(Frame1);
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, Frame1);
        l->setObjectName(name);
        return l;
    };
    Label1 = label("Label1", "You have:");
    lblProgram = label("lblProgram", {});
    Label3 = label("Label3", "Status:");
    lblUpdate = label("lblUpdate", {});
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(lblProgram, 0, 1);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(lblUpdate, 1, 1);
    grid->setColumnStretch(1, 1);
    picStatus = new PictureBox(Frame1);
    picStatus->setObjectName("picStatus");
    picStatus->setMinimumHeight(22);
    grid->addWidget(picStatus, 2, 0, 1, 2);
    txtDetails = new QPlainTextEdit(Frame1);
    txtDetails->setObjectName("txtDetails");
    txtDetails->setMinimumHeight(120);
    grid->addWidget(txtDetails, 3, 0, 1, 2);
    lay->addWidget(Frame1);

    auto button = [this](const char* name, const char* text, const char* tip) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        if (tip) b->setToolTip(tip);
        return b;
    };
    cmdCheckAgain = button("cmdCheckAgain", "Check Again", nullptr);
    cmdShowDetail = button("cmdShowDetail", "Show Version Details", "Reads details of the latest version from the server");
    cmdDownload = button("cmdDownload", "Download Only", "This will download the update package without installing it.");
    cmdDownloadInstall = button("cmdDownloadInstall", "Download and Install",
                                "This will download the update package, check it against the server's checksum and tell "
                                "you where it was saved. It does not start the installer: you run it yourself.");
    cmdProxy = button("cmdProxy", "Proxy Setup", nullptr);
    cmdExit = button("cmdExit", "Exit", nullptr);
    // These two stay disabled until a check finds a newer version.
    cmdCheckAgain->setEnabled(false);
    cmdShowDetail->setEnabled(false);
    auto* row1 = new QHBoxLayout;
    row1->addWidget(cmdCheckAgain);
    row1->addWidget(cmdShowDetail);
    row1->addWidget(cmdProxy);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(cmdDownloadInstall);
    row2->addWidget(cmdDownload);
    row2->addWidget(cmdExit);
    lay->addLayout(row1);
    lay->addLayout(row2);
    chkDisableAutoUpdate = new QCheckBox("Disable automatic checking", this);
    chkDisableAutoUpdate->setObjectName("chkDisableAutoUpdate");
    chkDisableAutoUpdate->setToolTip(
        "If you tick this box, the program will NOT check for updated versions. Recommended setting: not ticked");
    lay->addWidget(chkDisableAutoUpdate);
    Label2 = new QLabel("Privacy Guarantee: No information is sent from your computer when you check for updates.", this);
    Label2->setObjectName("Label2");
    Label2->setWordWrap(true);
    lay->addWidget(Label2);
    setTabOrder(cmdDownloadInstall, cmdDownload);

    connect(cmdCheckAgain, &QPushButton::clicked, this, &fSHAREDUpdater::cmdCheckAgain_Click);
    connect(cmdShowDetail, &QPushButton::clicked, this, &fSHAREDUpdater::cmdShowDetail_Click);
    connect(cmdDownload, &QPushButton::clicked, this, &fSHAREDUpdater::cmdDownload_Click);
    connect(cmdDownloadInstall, &QPushButton::clicked, this, &fSHAREDUpdater::cmdDownloadInstall_Click);
    connect(cmdProxy, &QPushButton::clicked, this, &fSHAREDUpdater::cmdProxy_Click);
    connect(cmdExit, &QPushButton::clicked, this, &fSHAREDUpdater::cmdExit_Click);
    connect(cInternet_.get(), &cSHAREDInternet::Progress, this, &fSHAREDUpdater::cInternet_Progress);
    // Once set, this makes a failed check report a missing internet component instead of the
    // general failure text.
    connect(cInternet_.get(), &cSHAREDInternet::NoInternet, this, [this] { noInternet_ = true; });
    Form_Load();
}

fSHAREDUpdater::~fSHAREDUpdater() = default;

// Passes text through the shared language table.
std::string fSHAREDUpdater::T(const std::string& text) { return SharedLang().GetTranslation(text); }

void fSHAREDUpdater::Form_Load() {
    setWindowTitle(Q(ProgramTitle() + " Updater"));
    lblProgram->setText(Q(ProgramTitle() + " version " + cSHAREDSubs().AppVersion()));
    // An absent setting reads as true, so the box starts ticked.
    chkDisableAutoUpdate->setChecked(settings_.sGet("DisableAutoUpdateCheck", Variant(true)).toBool());
}

void fSHAREDUpdater::SetBusy(bool busy) {
    // No second transfer can be started from the window while one runs.
    busy_ += busy ? 1 : -1;
    // Counts rather than toggles, so nested SetBusy(true)/SetBusy(false) pairs leave the buttons
    // disabled until the outermost pair ends; Proxy and Exit are never disabled here.
    const bool idle = busy_ <= 0;
    for (QPushButton* b : {cmdCheckAgain, cmdShowDetail, cmdDownload, cmdDownloadInstall}) b->setEnabled(idle);
}

bool fSHAREDUpdater::ExtractVersionFromAppVer(const std::string& AppVer, int& Major, int& Minor, int& Revision,
                                              std::string& Suffix) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t dot = AppVer.find('.', start);
        // Splits at every dot, keeping empty pieces, so "2.5.13b" gives "2", "5", "13b" and "1..3"
        // gives three pieces with an empty middle one.
        pieces.push_back(AppVer.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // Fewer than three pieces, such as "1.2", fail and leave all outputs untouched.
    if (pieces.size() < 3) return false;
    size_t digits = 0;
    Major = LeadingNumber(pieces[0], digits);
    Minor = LeadingNumber(pieces[1], digits);
    Revision = LeadingNumber(pieces[2], digits);
    // The suffix is whatever follows the digits of the revision as written back. For "13b",
    // written is 2 and Suffix becomes "b". When the piece is exactly the number, Suffix keeps its
    // incoming value.
    const size_t written = std::to_string(Revision).size();
    if (pieces[2].size() != written) Suffix = pieces[2].size() > written ? pieces[2].substr(written) : std::string();
    return true;
}

bool fSHAREDUpdater::ExtractVersionFromWebFile(const std::string& DataString, int& NewMajor, int& NewMinor,
                                               int& NewMinorRevision, std::string& RevLetter, std::string& ProgURL,
                                               std::string* Sha256) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // Takes at most the first two lines; whatever follows the second line feed, or all of a text
    // without one, becomes the last piece.
    while (pieces.size() < 2) {
        const size_t lf = DataString.find('\n', start);
        if (lf == std::string::npos) break;
        pieces.push_back(DataString.substr(start, lf - start));
        start = lf + 1;
    }
    pieces.push_back(DataString.substr(std::min(start, DataString.size())));
    if (Sha256) Sha256->clear();
    // A text without any line feed has only one piece. It clears every output and fails.
    if (pieces.size() < 2) {
        NewMajor = NewMinor = NewMinorRevision = 0;
        RevLetter.clear();
        ProgURL.clear();
        return false;
    }
    const bool ok = ExtractVersionFromAppVer(WithoutCR(pieces[0]), NewMajor, NewMinor, NewMinorRevision, RevLetter);
    ProgURL = WithoutCR(pieces[1]);
    // The version's numbers and suffix run together, for example 2.5.13b gives "2513b", so
    // "setup@@@.exe" becomes "setup2513b.exe".
    const std::string digits =
        std::to_string(NewMajor) + std::to_string(NewMinor) + std::to_string(NewMinorRevision) + RevLetter;
    // The search resumes after the inserted digits, so text just written is never searched again.
    for (size_t at = ProgURL.find("@@@"); at != std::string::npos; at = ProgURL.find("@@@", at + digits.size()))
        ProgURL.replace(at, 3, digits);
    // Only the first line of what follows the address is read for a checksum; without one, *Sha256
    // stays "".
    if (Sha256 && pieces.size() > 2) {
        const std::string& rest = pieces[2];
        *Sha256 = ShaFromLine(rest.substr(0, rest.find('\n')));
    }
    return ok;
}

bool fSHAREDUpdater::IsNewer(int nMajor, int nMinor, int nRevision, const std::string& nSuffix, int cMajor, int cMinor,
                             int cRevision, const std::string& cSuffix) {
    // Compared field by field from major down. For example, 2.6.0 against 2.5.9 is newer because
    // the minor is higher.
    if (nMajor > cMajor) return true;
    if (nMajor >= cMajor && nMinor > cMinor) return true;
    if (nMajor >= cMajor && nMinor >= cMinor && nRevision > cRevision) return true;
    // The suffix decides only when all three numbers are equal, and it is compared as a string:
    // "b" beats "a", and any suffix beats none.
    return nSuffix > cSuffix && nMajor >= cMajor && nMinor >= cMinor && nRevision == cRevision;
}

// Rounds the date serial to a whole day, so a time of day does not split one day into two numbers.
long fSHAREDUpdater::DayNumber(const QDateTime& when) { return long(std::nearbyint(DateSerial(when))); }

bool fSHAREDUpdater::CheckForUpdate(bool SuppressForm, const std::string& UpdateURL, const std::string& DetailsURL,
                                    const std::string& UpdateFilename, std::string CurrentVersion) {
    bool result = false;
    // These stay off while the check runs, and come back on at the end only if nothing else holds
    // the window busy.
    cmdCheckAgain->setEnabled(false);
    cmdShowDetail->setEnabled(false);
    // A caller-supplied version replaces the label text; otherwise the running program's version
    // is compared.
    if (!CurrentVersion.empty())
        lblProgram->setText(Q("Version " + CurrentVersion));
    else
        CurrentVersion = cSHAREDSubs().AppVersion();
    int cMajor = 0, cMinor = 0, cRevision = 0;
    std::string cSuffix;
    ExtractVersionFromAppVer(CurrentVersion, cMajor, cMinor, cRevision, cSuffix);
    if (!SuppressForm) {
        show();
        raise();
        QCoreApplication::processEvents();
    }
    chkDisableAutoUpdate->setChecked(settings_.sGet("DisableAutoUpdateCheck", Variant(true)).toBool());
    // Stops any transfer still running before this check reuses the internet object.
    cInternet_->Cancel();
    updateUrl_ = UpdateURL;
    detailsUrl_ = DetailsURL;
    updateFilename_ = UpdateFilename;
    ShowUpdateStatus(T("Checking for update"));
    cInternet_->ApplyProxy();
    // While set, transfer progress is not drawn, so the status area keeps the "Checking" text.
    checking_ = true;
    // Busy only while the version file is fetched: the window may be shown for the user to work in
    // further down, and its buttons must answer then.
    SetBusy(true);
    const std::string reply = cInternet_->OpenURL(UpdateURL, false);
    SetBusy(false);

    std::string finalMessage;
    const QPalette::ColorRole fore = QPalette::WindowText;
    auto colour = [this, fore](int r, int g, int b) {
        QPalette p = lblUpdate->palette();
        p.setColor(fore, QColor(r, g, b));
        lblUpdate->setPalette(p);
    };
    // An empty reply, or an HTML page where the plain version file was expected, counts as a
    // failed retrieval.
    if (Trim(reply).empty() || ContainsNoCase(reply, "<HTML")) {
        SharedLog().AddAction("Could not retrieve information from the update server.");
        colour(192, 0, 0);
        lblUpdate->setText(Q(T("Could not retrieve update status")));
        if (noInternet_) {
            SharedLog().AddAction("MSINET control is missing or outdated");
            finalMessage = std::string("The internet control (MSINET.OCX) is missing or outdated. Visit the Runtimes page on ") +
                           kMakerWebAddress + " to download an updated version.";
        } else {
            SharedLog().AddAction(std::string("Please visit ") + kMakerWebAddress + " to see if an update is available.");
            finalMessage = T(std::string("Update check failed. Visit ") + kMakerWebAddress + " to update this program manually.");
        }
    } else {
        ShowUpdateStatus(T("Data retrieved"));
        int nMajor = 0, nMinor = 0, nRevision = 0;
        std::string nSuffix, installer, sha;
        // The version file's address and checksum are used from here on; the return value is not
        // needed because an unreadable file leaves the address empty.
        ExtractVersionFromWebFile(reply, nMajor, nMinor, nRevision, nSuffix, installer, &sha);
        // A file with no address line cannot lead to a download, so it is reported as unreadable.
        if (installer.empty()) {
            colour(192, 0, 0);
            lblUpdate->setText("Could not read update status from file");
            finalMessage = "Update check failed, could not read download filename";
        } else {
            const std::string newVersion =
                std::to_string(nMajor) + "." + std::to_string(nMinor) + "." + std::to_string(nRevision) + nSuffix;
            // Stored for DownloadToChosenFolder, even when the version is not newer.
            progUrl_ = installer;
            sha256_ = sha;
            if (IsNewer(nMajor, nMinor, nRevision, nSuffix, cMajor, cMinor, cRevision, cSuffix)) {
                cmdCheckAgain->setEnabled(true);
                cmdShowDetail->setEnabled(true);
                // Saved as date text here, while the up-to-date branch saves a day number;
                // DoCheckNow reads both forms.
                settings_.StoreSetting("LastUpdateCheck", Variant(DateText(platform::Now().date())));
                colour(0, 128, 0);
                lblUpdate->setText(Q("Version " + Upper(newVersion) + " is available!"));
                result = true;
                // With the window hidden, the user is asked first. On yes, the window is shown
                // modally and a local event loop waits for FormClosed, so this call returns only
                // after the window closes.
                if (SuppressForm &&
                    platform::MsgBox(T("An update is available. Would you like to view the details now?"), platform::vbYesNo,
                                     ProgramTitle(), this) == platform::vbYes) {
                    // Shown until the user closes it; the check ends afterwards.
                    setWindowModality(Qt::ApplicationModal);
                    show();
                    QEventLoop loop;
                    connect(this, &fSHAREDUpdater::FormClosed, &loop, &QEventLoop::quit);
                    loop.exec();
                    setWindowModality(Qt::NonModal);
                }
            } else {
                // Saving the day number here lets DoCheckNow wait a week before the next automatic
                // check.
                SaveLastCheckDate();
                SharedLog().AddAction("Already up to date (Available version is " + Upper(newVersion) + ")");
                colour(192, 0, 0);
                lblUpdate->setText(Q(T("You're up to date!")));
                finalMessage = T("Latest available version is") + " " + Upper(newVersion);
            }
        }
    }
    // After a newer version is found, finalMessage is empty, so the status area is cleared while
    // lblUpdate keeps the news.
    checking_ = false;
    ShowUpdateStatus(finalMessage);
    SharedLog().AddDebug(finalMessage);
    cmdCheckAgain->setEnabled(busy_ <= 0);
    cmdShowDetail->setEnabled(busy_ <= 0);
    emit Finished();
    return result;
}

void fSHAREDUpdater::ShowandCheck(const std::string& UpdateURL, const std::string& DetailsURL,
                                  const std::string& DownloadedFilename, const std::string& CurrentVersion) {
    // Shows the window again whenever the check reports no newer version.
    if (!CheckForUpdate(false, UpdateURL, DetailsURL, DownloadedFilename, CurrentVersion)) show();
}

void fSHAREDUpdater::DownloadAndInstall(const std::string& DownloadURL) {
    // Saves into the program's own folder under the file name recorded by the last check.
    DownloadFile(platform::ProgramFolder(), updateFilename_, DownloadURL);
}

bool fSHAREDUpdater::NoAutoCheck() {
    // An absent setting counts as disabled, matching the default that Form_Load shows.
    if (settings_.sGet("DisableAutoUpdateCheck", Variant(true)).toBool()) {
        SharedLog().AddAction("Automatic update check is disabled");
        return true;
    }
    return false;
}

bool fSHAREDUpdater::DoCheckNow() {
    const long today = DayNumber(platform::Now());
    // A program that has never recorded a check checks at once.
    if (!settings_.IsSettingPresent("LastUpdateCheck")) return true;
    const std::string text = Trim(settings_.sGet("LastUpdateCheck", Variant(std::string())).toString());
    double stored = 0;
    bool readable = false;
    // Digits and dots only is the day-number form written by SaveLastCheckDate.
    if (!text.empty() && text.find_first_not_of("0123456789.") == std::string::npos) {
        readable = ParseNumberText(text, stored);
    } else if (!text.empty()) {
        // A check that found a newer version stored the date as text ("13/Dec/2026", with the
        // locale's separator).
        QString t = Q(text);
        // Every separator is brought to "/" first, so text written under a different locale still
        // parses.
        t.replace(DateSeparator(QLocale()), QStringLiteral("/"));
        for (QChar sep : {QChar('.'), QChar('-'), QChar(' ')}) t.replace(sep, QChar('/'));
        // The current locale is tried first, then the C locale's English month names, so a stored
        // month abbreviation from either one is read.
        for (const QLocale& loc : {QLocale(), QLocale(QLocale::C)}) {
            const QDate d = loc.toDate(t, "dd/MMM/yyyy");
            if (d.isValid()) {
                stored = double(DayNumber(QDateTime(d, QTime(0, 0))));
                readable = true;
                break;
            }
        }
    }
    // A value nobody can read is no reason never to look again.
    if (!readable) return true;
    // True once seven or more days have passed. With today 46000, a stored 45993 passes (≤ 45993)
    // and 45994 does not.
    return std::nearbyint(stored) <= double(today - 7);
}

void fSHAREDUpdater::SaveLastCheckDate() {
    // Stores the day number form that DoCheckNow parses as a number.
    settings_.StoreSetting("LastUpdateCheck", Variant(DayNumber(platform::Now())));
}

void fSHAREDUpdater::ShowUpdateStatus(const std::string& text) {
    const QPalette pal = palette();
    // Paints the text in the window's own text and background colours and forwards it through
    // Status for any listener.
    SharedProgress().PrintCentered(*picStatus, text, true, PictureBox::ToColour(pal.color(QPalette::WindowText)),
                                   PictureBox::ToColour(pal.color(QPalette::Window)));
    emit Status(text);
}

void fSHAREDUpdater::cInternet_Progress(float Progresspercent, const std::string& Message) {
    // Progress from the version-file fetch is ignored so it does not replace the status text.
    if (checking_) return;
    // Anything below 100 is drawn as a progress bar out of 100; exactly 100 shows the completed
    // message instead.
    if (Progresspercent != 100.0f) {
        SharedProgress().ShowProgressString(*picStatus, Progresspercent, 100, Message);
    } else {
        const QPalette pal = palette();
        SharedProgress().PrintCentered(*picStatus, "Downloaded " + Message, true,
                                       PictureBox::ToColour(pal.color(QPalette::WindowText)),
                                       PictureBox::ToColour(pal.color(QPalette::Window)));
    }
}

// Repeats the last check with the addresses it stored, always with the window shown.
void fSHAREDUpdater::cmdCheckAgain_Click() { CheckForUpdate(false, updateUrl_, detailsUrl_, updateFilename_); }

void fSHAREDUpdater::cmdShowDetail_Click() {
    cSHAREDSubs subs;
    SetBusy(true);
    subs.BusyMouse();
    txtDetails->setReadOnly(true);
    txtDetails->setPlainText("Retrieving info...");
    QCoreApplication::processEvents();
    const std::string reply = cInternet_->OpenURL(detailsUrl_, false);
    // Only a reply that mentions both "html" and "404" is treated as an error page; any other
    // reply is shown as the notes themselves.
    if (ContainsNoCase(reply, "html") && ContainsNoCase(reply, "404"))
        txtDetails->setPlainText(Q(T("Unable to read data from server. Please check your internet settings and try again.")));
    else
        txtDetails->setPlainText(Q(reply));
    subs.NormalMouse();
    SetBusy(false);
}

bool fSHAREDUpdater::DownloadFile(const std::string& folder, const std::string& fileName, const std::string& url) {
    // Cleared so this transfer's progress is drawn.
    checking_ = false;
    cInternet_->ApplyProxy();
    cSHAREDSubs subs;
    subs.BusyMouse();
    SharedLog().AddAction("Trying to download " + url);
    // Adds a "/" unless the folder is empty or already ends with one. For example, "C:/Prog" and
    // "setup.exe" give "C:/Prog/setup.exe".
    const std::string local = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + fileName;
    cSharedFileSubs& files = SharedFiles();
    bool result = false;
    // A failed transfer leaves no partial file behind.
    if (!cInternet_->GetFile(url, local, true, false, false, false)) {
        ShowUpdateStatus("Error - Download failed.");
        files.EraseFile(local);
    } else {
        SharedProgress().ShowProgressString(*picStatus, 1, 1, "100%");
        const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(local)));
        // A result under kInstallerMinimum bytes never counts as success. It is erased, with a
        // not-found message, only when it contains "<HTML>".
        if (info.size() < kInstallerMinimum) {
            std::string text;
            files.LoadTextFile(local, text);
            if (ContainsNoCase(text, "<HTML>")) {
                files.EraseFile(local);
                ShowUpdateStatus("Error - File not found on server.");
            }
        } else if (!sha256_.empty() && FileSha256(local) != sha256_) {
            // What arrived is not what the update server announced: it is not kept.
            files.EraseFile(local);
            SharedLog().AddAction("Downloaded file does not match its SHA-256: " + local);
            ShowUpdateStatus("Error - The downloaded file does not match its checksum and was deleted.");
        } else {
            // downloaded_ changes only here, so it always names the last verified or unchecked
            // success.
            result = true;
            downloaded_ = local;
        }
    }
    subs.NormalMouse();
    return result;
}

bool fSHAREDUpdater::DownloadToChosenFolder(std::string& savedTo, std::string& verification) {
    SetBusy(true);
    // Without an installer address, a hidden check runs first to get one. The busy count is
    // lowered around it so the check's own SetBusy pair starts from idle.
    if (progUrl_.empty()) {
        SetBusy(false);
        CheckForUpdate(true, updateUrl_, detailsUrl_, updateFilename_);
        SetBusy(true);
    }
    cSharedFileSel chooser;
    chooser.setDefaultPath(platform::ProgramFolder());
    chooser.GetPath();
    bool ok = false;
    // Cancelling the folder choice returns false with no download and no message.
    if (!chooser.Cancelled) {
        ok = DownloadFile(chooser.SelectedPath, updateFilename_, progUrl_);
        if (ok) {
            savedTo = downloaded_;
            // The text depends on whether the version file gave a checksum, since DownloadFile
            // compares against it only when one exists.
            verification = sha256_.empty()
                               ? "The update server gave no SHA-256 checksum for it, so it could not be verified."
                               : "It matches the SHA-256 checksum given by the update server.";
        }
    }
    SetBusy(false);
    return ok;
}

void fSHAREDUpdater::cmdDownload_Click() {
    std::string path, verification;
    if (DownloadToChosenFolder(path, verification))
        platform::MsgBox("File saved to " + path + "\r\n\r\n" + verification, platform::vbOKOnly, {}, this);
}

void fSHAREDUpdater::cmdDownloadInstall_Click() {
    // The program never starts a downloaded installer itself: the user is told where it lies and
    // whether it verified, and runs it from there.
    std::string path, verification;
    if (DownloadToChosenFolder(path, verification))
        platform::MsgBox("The update has been downloaded to " + path + "\r\n\r\n" + verification +
                             "\r\n\r\nClose the program and run it from there to install the update.",
                         platform::vbOKOnly, {}, this);
}

void fSHAREDUpdater::cmdProxy_Click() {
    // Runs the proxy dialog modally on the same settings, translated before it opens.
    fSHAREDProxy proxy(settings_, this);
    SharedLang().TranslateForm(&proxy);
    proxy.exec();
}

void fSHAREDUpdater::CloseUpdater() {
    // The tick box is saved on every close, whether by Exit or by the window frame.
    settings_.StoreSetting("DisableAutoUpdateCheck", Variant(chkDisableAutoUpdate->isChecked()));
    emit FormClosed();
    // Set around close() so closeEvent does not save the box and emit FormClosed a second time.
    closingByCode_ = true;
    close();
    closingByCode_ = false;
}

void fSHAREDUpdater::cmdExit_Click() { CloseUpdater(); }

void fSHAREDUpdater::closeEvent(QCloseEvent* event) {
    // Only closes not started by CloseUpdater or StopAll save the box and emit FormClosed here.
    if (!closingByCode_) {
        settings_.StoreSetting("DisableAutoUpdateCheck", Variant(chkDisableAutoUpdate->isChecked()));
        emit FormClosed();
    }
    event->accept();
}

void fSHAREDUpdater::StopAll() {
    // Stops any transfer, hides the window and lets the hide be processed before closing. Because
    // closingByCode_ is set, closeEvent neither saves the tick box nor emits FormClosed.
    cInternet_->Cancel();
    hide();
    QCoreApplication::processEvents();
    closingByCode_ = true;
    close();
    closingByCode_ = false;
}
