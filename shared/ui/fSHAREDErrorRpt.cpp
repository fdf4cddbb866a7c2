/*
 * Shows an error and the current log, and builds two forms of bug report from what the window
 * holds. The mail form is a mailto link handed to the desktop. The file form is a text file
 * written to a folder only this user can reach. Prepare must run before the window is shown,
 * because it loads the error, the log and the help topic. The report texts are read back from the
 * text boxes, converted to the system text with CR LF line ends. The commented_ flag decides
 * whether the user's comments are included in either report.
 */
#include "shared/ui/fSHAREDErrorRpt.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "shared/ErrorTrap.h"
#include "shared/cSHAREDSubs.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/cSharedOSInfo.h"
#include "shared/ui/PasteOnce.h"
#include "shared/ui/cSharedHelp.h"

namespace {
const char* kModule = "fSHAREDErrorRpt";

// A function-local static, so SetBugReportDomain can replace the mail domain before any report is
// built, and every later address uses the new value.
std::string& Domain() {
    static std::string domain = "example.com";
    return domain;
}

// Replaces every match from left to right without overlap. Example: "a\nb\n" with "\n" to "\r\n"
// gives "a\r\nb\r\n". Searching resumes after each inserted replacement, so the replacement text
// is never searched again.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    std::string out;
    size_t i = 0;
    for (size_t p; (p = s.find(from, i)) != std::string::npos; i = p + from.size()) out += s.substr(i, p - i) + to;
    return out + s.substr(i);
}

std::string ProgramTitle() {
    QString name = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
    return name.isEmpty() ? std::string("Corvex") : name.toStdString();
}

std::string Text(const QPlainTextEdit* box) {
    // The window shows the log with Unix line ends; the report carries the system's CR LF.
    return ReplaceAll(platform::ToSystemText(box->toPlainText()), "\n", "\r\n");
}

// Leaves the tooltip unset when tip is empty, as for Help and Exit.
QPushButton* Button(const char* name, const char* caption, const char* tip, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    if (*tip) b->setToolTip(QString::fromUtf8(tip));
    return b;
}
}  // namespace

fSHAREDErrorRpt::fSHAREDErrorRpt(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fSHAREDErrorRpt"));
    setWindowTitle(QStringLiteral("Error Reporter"));
    auto* grid = new QGridLayout(this);

    // Row 0 spans all four grid columns. Each frame and toggle button takes its own full-width
    // row, and the four action buttons share row 6.
    Label1 = new QLabel(QStringLiteral("An error has ocurred:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    grid->addWidget(Label1, 0, 0, 1, 4);

    Frame1 = new QGroupBox(QStringLiteral("Error Details"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    txtError = new QPlainTextEdit(Frame1);
    txtError->setObjectName(QStringLiteral("txtError"));
    txtError->setToolTip(QStringLiteral("This is the error which ocurred"));
    txtError->setReadOnly(true);
    (new QVBoxLayout(Frame1))->addWidget(txtError);
    grid->addWidget(Frame1, 1, 0, 1, 4);

    cmdShowComments = Button("cmdShowComments", "Enter Comments",
                             "If you want to add any comments before submitting an error report, click here.", this);
    grid->addWidget(cmdShowComments, 2, 0, 1, 4);
    Frame3 = new QGroupBox(QStringLiteral("Enter your own comments here"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    txtUserMessage = new PasteOncePlainTextEdit(Frame3);
    txtUserMessage->setObjectName(QStringLiteral("txtUserMessage"));
    txtUserMessage->setToolTip(QStringLiteral("These comments will be added to your error report."));
    (new QVBoxLayout(Frame3))->addWidget(txtUserMessage);
    // The comment box stays hidden until "Enter Comments" is clicked, and that button then hides
    // itself.
    Frame3->hide();
    grid->addWidget(Frame3, 3, 0, 1, 4);

    cmdViewLog = Button("cmdViewLog", "View Log File", "Click this button to view the log file", this);
    grid->addWidget(cmdViewLog, 4, 0, 1, 4);
    Frame2 = new QGroupBox(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    txtLog = new QPlainTextEdit(Frame2);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtLog->setToolTip(QStringLiteral("This is the content of the program's log file"));
    txtLog->setReadOnly(true);
    (new QVBoxLayout(Frame2))->addWidget(txtLog);
    // The log frame is hidden in the same way until "View Log File" is clicked.
    Frame2->hide();
    grid->addWidget(Frame2, 5, 0, 1, 4);

    cmdViewReport = Button("cmdViewReport", "View Error Report", "If 'Submit Error' doesn't work, click here", this);
    cmdEmail = Button("cmdEmail", "Submit Error Report", "You will get a chance to preview the report before sending.",
                      this);
    cmdHelp = Button("cmdHelp", "Help", "", this);
    cmdExit = Button("cmdExit", "Exit", "", this);
    grid->addWidget(cmdViewReport, 6, 0);
    grid->addWidget(cmdEmail, 6, 1);
    grid->addWidget(cmdHelp, 6, 2);
    grid->addWidget(cmdExit, 6, 3);

    // Window load: the log frame is captioned with the log file's full path.
    Frame2->setTitle(QFile::decodeName(SharedLog().CurrentLogFilename().c_str()));

    connect(cmdShowComments, &QPushButton::clicked, this, [this] {
        Frame3->show();
        cmdShowComments->hide();
    });
    connect(cmdViewLog, &QPushButton::clicked, this, [this] {
        Frame2->show();
        cmdViewLog->hide();
    });
    // Typing marks the report as commented. The viewport filter also marks it on a mouse click, so
    // merely clicking into the box includes the, possibly empty, comment section.
    connect(txtUserMessage, &QPlainTextEdit::textChanged, this, [this] { commented_ = true; });
    txtUserMessage->viewport()->installEventFilter(this);
    connect(cmdEmail, &QPushButton::clicked, this, [this] { cmdEmail_Click(); });
    connect(cmdViewReport, &QPushButton::clicked, this, [this] { cmdViewReport_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
    // Hides before done so the window disappears at once. The event pump then lets the screen
    // repaint before control returns to the opener.
    connect(cmdExit, &QPushButton::clicked, this, [this] {
        hide();
        done(QDialog::Accepted);
        QCoreApplication::processEvents();
    });
}

bool fSHAREDErrorRpt::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtUserMessage->viewport() && event->type() == QEvent::MouseButtonPress) commented_ = true;
    return QDialog::eventFilter(watched, event);
}

// Resets commented_ for each new error. The log is shown only when its name is known, the file
// exists and it loads; otherwise the box reads "No log file". The frame caption is set again here
// because the log file name may have changed since construction.
void fSHAREDErrorRpt::Prepare(const std::string& ErrorMessage, const std::string& HelpIndex) {
    help_ = HelpIndex;
    txtError->setPlainText(platform::FromSystemText(ErrorMessage));
    commented_ = false;
    cSharedFileSubs& files = SharedFiles();
    std::string logName = SharedLog().CurrentLogFilename();
    std::string log;
    if (!logName.empty() && files.FileExists(logName) && files.LoadTextFile(logName, log))
        txtLog->setPlainText(platform::FromSystemText(log));
    else
        txtLog->setPlainText(QStringLiteral("No log file"));
    Frame2->setTitle(QFile::decodeName(logName.c_str()));
}

void fSHAREDErrorRpt::ShowError(const std::string& ErrorMessage, const std::string& HelpIndex) {
    Prepare(ErrorMessage, HelpIndex);
    exec();
}

// The local part is "bugreport" followed by the current four-digit year, then "@" and the domain
// set through SetBugReportDomain.
std::string fSHAREDErrorRpt::BugReportAddress() {
    return "bugreport" + std::to_string(platform::Now().date().year()) + "@" + Domain();
}

void fSHAREDErrorRpt::SetBugReportDomain(const std::string& domain) { Domain() = domain; }

// "%" is escaped first so the percent signs that the later escapes add are not escaped again. Line
// ends are folded to a single CR before becoming "%0D%0A". For example, "a\r\nb" becomes "a\r\rb",
// then "a\rb", then "a%0D%0Ab". A lone "\n" ends up the same way.
std::string fSHAREDErrorRpt::EscapeForMail(const std::string& text) {
    std::string s = ReplaceAll(text, "%", "%25");
    s = ReplaceAll(s, "?", "%3F");
    s = ReplaceAll(s, "&", "%26");
    s = ReplaceAll(s, "#", "%23");
    s = ReplaceAll(s, "\n", "\r");
    s = ReplaceAll(s, "\r\r", "\r");
    return ReplaceAll(s, "\r", "%0D%0A");
}

std::string fSHAREDErrorRpt::Header() const {
    cSHAREDSubs subs;
    cSharedOSInfo os;
    return "Error Report: " + ProgramTitle() + " " + subs.AppVersion() + ", " + os.fOSName();
}

std::string fSHAREDErrorRpt::ErrorText() const { return Text(txtError); }
std::string fSHAREDErrorRpt::CommentText() const { return Text(txtUserMessage); }
std::string fSHAREDErrorRpt::LogText() const { return Text(txtLog); }

std::string fSHAREDErrorRpt::MailtoLink() const {
    // The header and the attach hint go in unescaped, followed by two escaped line breaks.
    std::string body = Header() + " (Please click Attach and add the file " +
                       cSharedFileSubs::FileOnly(SharedLog().CurrentLogFilename()) + ")" + "%0D%0A%0D%0A";
    // With comments, the body begins with "User: " and the comment text, then the error on the
    // next line.
    std::string message = commented_ ? "User: " + CommentText() + "\r\n" + ErrorText() : ErrorText();
    body += EscapeForMail(message) + "%0D%0A%0D%0A";
    body += EscapeForMail(LogText());
    // The whole body, log included, is cut to 400 characters. Most of the log therefore reaches
    // the mail only as the attached file the header asks for.
    if (body.size() > 400) body.resize(400);
    cSHAREDSubs subs;
    // Only blanks are escaped in the subject, as "%20".
    std::string subject = ReplaceAll("Bug Report (" + ProgramTitle() + " - " + subs.AppVersion() + ")", " ", "%20");
    return "mailto:" + BugReportAddress() + "?subject=" + subject + "&body=" + body + "&attachment=\"\"";
}

// Puts the comments, when there are any, between the error and the log. A dashed banner of 75
// characters comes first, telling how to send the text by hand to the bug report address.
std::string fSHAREDErrorRpt::ReportFileText() const {
    std::string report = Header() + "\r\n\r\n" + ErrorText();
    if (commented_) report += "\r\n\r\n" + CommentText();
    report += "\r\n\r\n" + LogText();
    std::string dashes(75, '-');
    return dashes + "\r\n" + "If the 'submit report' button doesn't work on your system, open an email" + "\r\n" +
           "to '" + BugReportAddress() + "' and paste the following text into it." + "\r\n\r\n" +
           "Submitting a bug report helps improve the software." + "\r\n" + dashes + "\r\n\r\n" + report;
}

std::string fSHAREDErrorRpt::ReportFolder() {
    // The report holds the whole log, so it goes where only this user can read it.
    std::string base = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString();
    if (base.empty()) base = platform::ProgramFolder();
    std::string folder = cSharedFileSubs::AddSlashIfMissing(base) + "corvex-reports";
    struct stat st;
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test below. A missing folder is created with mode 0700, and failure to create it yields "".
    if (::lstat(folder.c_str(), &st) != 0) {
        if (::mkdir(folder.c_str(), 0700) != 0) return {};
    } else if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return {};  // someone else's, or a link: never write the report through it
    }
    ::chmod(folder.c_str(), 0700);
    return folder + "/";
}

// The file is always named FullLog.txt, so each write replaces the previous report. A failure is
// passed to the trap and gives "": the folder case as path not found, the write case with the file
// helper's last error.
std::string fSHAREDErrorRpt::WriteReportFile() {
    ErrorTrap trap("cmdViewReport_Click", kModule);
    std::string folder = ReportFolder();
    if (folder.empty()) {
        trap(errs::PathNotFound);
        return {};
    }
    std::string path = folder + "FullLog.txt";
    if (!SharedFiles().WriteTextFile(path, ReportFileText())) {
        trap(SharedFiles().LastError());
        return {};
    }
    return path;
}

void fSHAREDErrorRpt::cmdEmail_Click() {
    // The link is passed as Latin-1 in tolerant mode. If the desktop cannot open it, the trap
    // reports a file access error.
    if (!QDesktopServices::openUrl(QUrl(QString::fromLatin1(MailtoLink().c_str()), QUrl::TolerantMode)))
        ErrorTrap("cmdEmail_Click", kModule)(errs::PathFileAccess);
}

void fSHAREDErrorRpt::cmdViewReport_Click() {
    std::string path = WriteReportFile();
    // Opens the written report with the system's handler, so the user can copy it into a mail by
    // hand; nothing is opened when writing failed.
    if (!path.empty()) SharedFiles().RunFile(path);
}

// Passes the window's id and the help topic given to Prepare.
void fSHAREDErrorRpt::cmdHelp_Click() { SharedHelp().ShowHelp(long(winId()), help_); }
