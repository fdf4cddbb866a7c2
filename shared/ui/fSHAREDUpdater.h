#pragma once
// The update check: asks the update server for its version file, compares it with the running
// version, shows the release notes and downloads the new installer on request. The installer is
// only downloaded and checked against the SHA-256 the version file names; it is never run: the user
// is told where it lies and whether it verified.
#include <QWidget>
#include <memory>
#include <string>

class QCheckBox;
class QDate;
class QDateTime;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class PictureBox;
class cSHAREDInternet;
class cSHAREDSettings;

class fSHAREDUpdater : public QWidget {
    Q_OBJECT
public:
    explicit fSHAREDUpdater(cSHAREDSettings& settings, QWidget* parent = nullptr);
    ~fSHAREDUpdater() override;

    void StopAll();
    bool CheckForUpdate(bool SuppressForm, const std::string& UpdateURL, const std::string& DetailsURL,
                        const std::string& UpdateFilename, std::string CurrentVersion = {});
    void ShowandCheck(const std::string& UpdateURL, const std::string& DetailsURL, const std::string& DownloadedFilename,
                      const std::string& CurrentVersion = {});
    void DownloadAndInstall(const std::string& DownloadURL);
    bool NoAutoCheck();
    bool DoCheckNow();
    void SaveLastCheckDate();
    // Reads a version file: its first line the version, its second the installer's address ("@@@"
    // becomes the version's digits), an optional third the installer's SHA-256 in hexadecimal.
    static bool ExtractVersionFromWebFile(const std::string& DataString, int& NewMajor, int& NewMinor,
                                          int& NewMinorRevision, std::string& RevLetter, std::string& ProgURL,
                                          std::string* Sha256 = nullptr);
    static bool ExtractVersionFromAppVer(const std::string& AppVer, int& Major, int& Minor, int& Revision,
                                         std::string& Suffix);
    static bool IsNewer(int nMajor, int nMinor, int nRevision, const std::string& nSuffix, int cMajor, int cMinor,
                        int cRevision, const std::string& cSuffix);
    // The day number of a moment: days since 30 December 1899, rounded half to even.
    static long DayNumber(const QDateTime& when);
    // The date as a check that found a newer version stores it: "DD/MMM/YYYY" with the locale's
    // month abbreviation and date separator.
    static std::string DateText(const QDate& day);

    cSHAREDInternet& cInternet() { return *cInternet_; }
    const std::string& InstallerAddress() const { return progUrl_; }
    // Where the last download step put the installer ("" before one succeeded).
    const std::string& DownloadedFile() const { return downloaded_; }

    QLabel* Label1;
    QLabel* lblProgram;
    QLabel* Label3;
    QLabel* lblUpdate;
    PictureBox* picStatus;
    QPlainTextEdit* txtDetails;
    QPushButton* cmdCheckAgain;
    QPushButton* cmdShowDetail;
    QPushButton* cmdDownload;
    QPushButton* cmdDownloadInstall;
    QPushButton* cmdProxy;
    QPushButton* cmdExit;
    QCheckBox* chkDisableAutoUpdate;
    QLabel* Label2;
    QFrame* Frame1;

signals:
    void Status(const std::string& Message);
    void Finished();
    void InstallFile();
    void FormClosed();

public slots:
    void cmdCheckAgain_Click();
    void cmdShowDetail_Click();
    void cmdDownload_Click();
    void cmdDownloadInstall_Click();
    void cmdProxy_Click();
    void cmdExit_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    bool DownloadFile(const std::string& folder, const std::string& fileName, const std::string& url);
    bool DownloadToChosenFolder(std::string& savedTo, std::string& verification);
    void ShowUpdateStatus(const std::string& text);
    void CloseUpdater();
    void SetBusy(bool busy);
    void cInternet_Progress(float Progresspercent, const std::string& Message);
    std::string T(const std::string& text);

    cSHAREDSettings& settings_;
    std::unique_ptr<cSHAREDInternet> cInternet_;
    std::string updateUrl_, detailsUrl_, updateFilename_, progUrl_, sha256_, downloaded_;
    bool noInternet_ = false;
    bool checking_ = false;
    int busy_ = 0;
    bool closingByCode_ = false;
};
