#pragma once
// The window that shows an unexpected error together with the program log, and lets the user mail a
// bug report (through the desktop's mail program) or save the whole report to a text file.
#include <QDialog>
#include <string>

class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class fSHAREDErrorRpt : public QDialog {
    Q_OBJECT
public:
    explicit fSHAREDErrorRpt(QWidget* parent = nullptr);

    // Fills the window with the error and the current log, then shows it modally.
    void ShowError(const std::string& ErrorMessage, const std::string& HelpIndex);
    // Everything ShowError does before showing the window.
    void Prepare(const std::string& ErrorMessage, const std::string& HelpIndex);
    void MakeClean() { commented_ = false; }

    // The texts the two report buttons send or save.
    std::string MailtoLink() const;
    std::string ReportFileText() const;
    // Writes the report file and gives its path ("" when it could not be written).
    std::string WriteReportFile();

    bool Commented() const { return commented_; }
    const std::string& HelpTopic() const { return help_; }

    // The folder the report file goes to: private to the user (mode 0700), never a shared one.
    static std::string ReportFolder();
    // The address reports go to: a fixed local part and the current year at the mail domain.
    static std::string BugReportAddress();
    static void SetBugReportDomain(const std::string& domain);
    // The mail link's escaping of a text.
    static std::string EscapeForMail(const std::string& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cmdEmail_Click();
    void cmdViewReport_Click();
    void cmdHelp_Click();
    std::string Header() const;
    std::string ErrorText() const;
    std::string CommentText() const;
    std::string LogText() const;

    QLabel* Label1;
    QGroupBox* Frame1;
    QPlainTextEdit* txtError;
    QPushButton* cmdShowComments;
    QGroupBox* Frame3;
    QPlainTextEdit* txtUserMessage;
    QPushButton* cmdViewLog;
    QGroupBox* Frame2;
    QPlainTextEdit* txtLog;
    QPushButton* cmdViewReport;
    QPushButton* cmdEmail;
    QPushButton* cmdHelp;
    QPushButton* cmdExit;

    std::string help_;
    bool commented_ = false;
};
