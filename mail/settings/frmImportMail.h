#pragma once
// "Import Mail": copies message files (".eml", one message each) from any folder, optionally with its
// sub-folders, into the store folder "Imported". Files are copied byte for byte; nothing already in
// the store is ever replaced, and a file whose bytes already stand there is not copied again (a
// name taken by other bytes gives the copy a name of its own). The opener shows the window modally and reads `Cancelled` afterwards.
#include <QDialog>
#include <functional>
#include <string>

class QCheckBox;
class QCloseEvent;
class QLabel;
class QPushButton;
class PictureBox;

namespace mail_import {

struct Options {
    std::string SourceFolder;       // an empty folder lists nothing
    std::string StoreRoot;          // the message-store root; "Imported" is created below it
    bool IncludeSubfolders = false;
    bool UnreadOnly = true;         // skip files whose read header says they were read
};

struct Outcome {
    long Listed = 0;    // message files found in the source
    long Copied = 0;
    long Skipped = 0;   // read messages left out by UnreadOnly
    long Failed = 0;    // could not be read or copied (each one logged)
    long AlreadyThere = 0;  // the same bytes already stand in the target folder: not copied again
};

// Called with "Scanning Folders" before the listing (done 0 of total 1) and after each file (done i
// of total n); then once more at the end with the counts as caption.
using ProgressFn = std::function<void(long done, long total, const std::string& caption)>;

// The target folder every file lands in, whatever sub-folder of the source it came from.
std::string ImportedFolder(const std::string& storeRoot);

// Runs one import. Failures are logged with the procedure's name and the run goes on with the
// next file.
Outcome ImportMail(const Options& options, const ProgressFn& progress = {});

}  // namespace mail_import

class frmImportMail : public QDialog {
    Q_OBJECT
public:
    explicit frmImportMail(QWidget* parent = nullptr);
    // Keeps the source folder in the paths settings (in memory until they are next saved).
    ~frmImportMail() override;

    // False when the window opens; true once the user leaves by Exit or the close box.
    bool Cancelled = false;
    // What the latest Import did; CopiedAny stays true once any run in this display copied a file.
    mail_import::Outcome LastOutcome;
    bool CopiedAny = false;

    QLabel* lblMessageStore = nullptr;
    QPushButton* cmdSelectPath = nullptr;
    QCheckBox* chkSubfolders = nullptr;
    QCheckBox* chkUnreadOnly = nullptr;
    QPushButton* cmdImport = nullptr;
    QPushButton* cmdExit = nullptr;
    PictureBox* picProgress = nullptr;

signals:
    // After an Import that copied at least one file: the mailer rescans its folder caches.
    void MailImported(long copied);

public slots:
    void cmdSelectPath_Click();
    void cmdImport_Click();
    void cmdExit_Click();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool importing_ = false;
};
