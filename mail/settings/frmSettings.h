#pragma once
// The settings window: the twenty mail accounts and the program's options on seven pages (Accounts,
// Settings, Paths, Fonts, Language, Sig, Colours). It reads every value from the program's main and
// paths settings stores when it is made; OK checks the input, points the mail store at the folders
// given, has the spam classifier and both filter sets reload, stores every value, writes the default
// signature and saves Corvex.ini and Paths.ini. Cancel and the close box store nothing.
//
// The opener shows it modally (ShowModal or exec), then reads ChangesMade and WhatChanged() and
// applies the settings to itself. The window reaches no owner object: what needs one is a signal.
#include <QDialog>
#include <QVector>
#include <array>
#include <string>

#include "shared/cSHAREDSettings.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabBar;

class frmSettings : public QDialog {
    Q_OBJECT
public:
    // What a confirmed window changed, so that its opener re-applies only what it must.
    struct Changes {
        bool Folders = false;    // message store, data, filter or spam-archive folder
        bool Fonts = false;      // list and message font sizes, message font name
        bool Language = false;   // the chosen interface language
        bool Accounts = false;   // any key of any of the twenty accounts
        bool Options = false;    // any other setting of the window
        bool Any() const { return Folders || Fonts || Language || Accounts || Options; }
    };

    // Loads the window from the program's settings stores without showing it.
    explicit frmSettings(QWidget* parent = nullptr);

    // True once OK has checked, stored and saved everything; false after Cancel, the close box or a
    // save that failed.
    bool ChangesMade = false;

    // Shows the window modally; true when the user confirmed and both files were saved.
    bool ShowModal();
    const Changes& WhatChanged() const { return changes_; }
    // True when the last OK could not save a settings file: the files on disk, the stores in memory,
    // the folders and the signature were put back as they were, and the user was told.
    bool SaveFailed() const { return saveFailed_; }

    int ShownSlot() const { return shownSlot_; }
    int ShownPage() const { return shownPage_; }

    // ---- controls (objectName = the member's name; indexed controls carry the property "Index") ----
    QTabBar* TabStrip1 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdHelp = nullptr;
    QGroupBox* FraContainer(int index) const { return frames_.value(index); }

    // Accounts
    QComboBox* cmbAccount = nullptr;
    QLineEdit* txtTitle = nullptr;
    QCheckBox* chkUseServer = nullptr;
    QLineEdit* txtServer = nullptr;
    QLineEdit* txtUsername = nullptr;
    QLineEdit* txtPassword = nullptr;
    QCheckBox* chkStopAtLast = nullptr;
    QCheckBox* chkDeleteOnRetrieve = nullptr;
    QLineEdit* txtSMTP = nullptr;
    QLineEdit* txtSMTPPort = nullptr;
    QCheckBox* chkSMTPAuth = nullptr;
    QLineEdit* txtSMTPUser = nullptr;
    QLineEdit* txtSMTPPasswd = nullptr;
    QLineEdit* txtReplyAddress = nullptr;
    QLineEdit* txtDisplayName = nullptr;
    QLineEdit* txtExclusive(int index) const { return exclusive_.at(size_t(index)); }

    // Settings
    QRadioButton* optWindow(int index) const { return optWindow_.at(size_t(index)); }
    QLineEdit* txtSeconds = nullptr;
    QCheckBox* chkAutoDelete = nullptr;
    QCheckBox* chkAudio = nullptr;
    QCheckBox* chkStartMinimised = nullptr;
    QLineEdit* txtBouncePrefix = nullptr;
    QLineEdit* txtBounceSubject = nullptr;
    QCheckBox* chkScanOnStartup = nullptr;
    QCheckBox* chkRetrieveOnStartup = nullptr;
    QCheckBox* chkDisableReadFromServer = nullptr;
    QCheckBox* chkAutoUpdateCheck = nullptr;
    QLineEdit* txtTimeout = nullptr;
    QLineEdit* txtMaxSize = nullptr;

    // Paths
    QLineEdit* txtMessageStore = nullptr;
    QLineEdit* txtSpamArchive = nullptr;
    QLineEdit* txtFilterFolder = nullptr;
    QLineEdit* txtDataFolder = nullptr;
    QPushButton* cmdSelectMailPath = nullptr;
    QPushButton* cmdSelectSpamPath = nullptr;
    QPushButton* cmdSelectFilterPath = nullptr;
    QPushButton* cmdSelectDataPath = nullptr;

    // Fonts
    QLineEdit* txtFontname = nullptr;
    QComboBox* cmbFontSize = nullptr;
    QComboBox* cmbMsgFontSize = nullptr;

    // Language
    QListWidget* lstLanguages = nullptr;

    // Sig
    QPlainTextEdit* txtSig = nullptr;
    QPushButton* cmdEditSignature = nullptr;

    // Colours
    QLineEdit* txtAge(int index) const { return age_.at(size_t(index)); }
    QFrame* picAgeColour(int index) const { return swatches_.at(size_t(index)); }

signals:
    // OK has pointed the mail store at its new folders (the message-store, data and filter folder
    // paths are already set): the owner now refreshes the spam classifier (handing it the filter
    // and message folders first), then reloads the server filter set and then the local one. It is
    // raised again with the old folders when the save fails and everything is put back.
    void ReloadSpamSettingsAndFilters();
    // The signature editor is to be shown modally on the sig.txt of this folder (the mail store the
    // Paths page names); the window reads the file again when the signal returns.
    void EditSignatureRequested(const QString& folder);

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();
    void TabStrip1_Click(int index);
    void cmbAccount_Click(int index);
    void chkScanOnStartup_Click();
    void chkRetrieveOnStartup_Click();
    void chkSMTPAuth_Click();
    void cmdSelectMailPath_Click();
    void cmdSelectSpamPath_Click();
    void cmdSelectFilterPath_Click();
    void cmdSelectDataPath_Click();
    void cmdEditSignature_Click();
    void lstLanguages_Click(int row);
    // The close box and Escape: nothing is stored.
    void reject() override;

private:
    // One account as the window holds it, passwords in the clear.
    struct Account {
        std::string Password, UserName, Server, Title;
        bool Check = false, StopAtLast = false;
        std::string SMTPServer, SMTPPort;
        bool SMTPAuth = false;
        std::string SMTPUser, SMTPPassword, ReplyAddress, DisplayName;
        std::array<std::string, 2> Exclusive;
    };

    void BuildControls();
    void Form_Load();
    void PlacePage();
    void ShowSlot(int slot);
    void StoreSlot(int slot);
    std::string AccountEntry(int slot) const;
    // Checks, corrections, applying and saving; false when a check failed or a save did not go.
    bool ValidateInput();
    bool NumbersWork();
    // The caption a refusal names a box by, as the window shows it.
    std::string BoxName(const QLineEdit* box) const;
    // Shows the box on its page, says what it must hold (after its name where `named`), gives it the
    // focus; always false.
    bool RefuseBox(QLineEdit* box, const std::string& message, bool named = true);
    void CorrectPaths();
    void StoreEverything();
    bool SaveFiles();
    void WorkOutChanges(const cSHAREDSettings& mainBefore, const cSHAREDSettings& pathsBefore,
                        const std::string& langBefore);

    QVector<QGroupBox*> frames_;
    std::array<QLineEdit*, 2> exclusive_{};
    std::array<QRadioButton*, 2> optWindow_{};
    std::array<QLineEdit*, 3> age_{};
    std::array<QFrame*, 4> swatches_{};
    QFrame* stripArea_ = nullptr;

    std::array<Account, 21> accounts_{};   // slots 0 to 19; entry 20 is never used
    int shownSlot_ = 0;
    int shownPage_ = 0;
    bool loading_ = true;
    Changes changes_;
    bool saveFailed_ = false;
    std::string langAtLoad_;
};
