/*
 * Tests for the error report window, going by what each test expects. EscapeForMail
 * percent-escapes %, &, ? and #, and turns every kind of line ending into %0D%0A. Prepare fills
 * the error and log boxes, and shows "No log file" when the log file does not exist. MailtoLink
 * builds a link whose body carries the user's comments and is cut to 400 characters.
 * WriteReportFile puts the instructions and the report into a 0700 folder under XDG_RUNTIME_DIR.
 * Each test points the shared log at a file in a fresh temp folder, so the log contents are known.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/Clock.h"
#include "shared/cSharedFileSubs.h"
#include "shared/cSharedLogging.h"
#include "shared/ui/fSHAREDErrorRpt.h"
#include "testing/TempFolder.h"
#include "testing/QtApp.h"

using testing_support::TempFolder;

namespace {
using testing_support::App;
}  // namespace

// % is escaped first, so an existing escape such as "%3F" becomes "%253F". Spaces pass through
// unchanged, and \r\n, a lone \n and a lone \r each become one %0D%0A.
TEST(ErrorReport, EscapingOrderAndLineEnds) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"100% & more?", "100%25 %26 more%3F"},
        {"#1", "%231"},
        {"a\r\nb", "a%0D%0Ab"},
        {"a\nb", "a%0D%0Ab"},
        {"a\rb", "a%0D%0Ab"},
        {"%3F", "%253F"},  // the escapes themselves are never escaped again
    };
    for (auto& c : cases) EXPECT_EQ(fSHAREDErrorRpt::EscapeForMail(c.in), c.out) << c.in;
}

TEST(ErrorReport, WindowShowsTheErrorAndTheLogOrNoLogFile) {
    App();
    TempFolder dir(true);
    // The log file does not exist yet, so the first window must show "No log file".
    SharedLog().OverrideLogFilename(dir.file("log.txt"));
    {
        fSHAREDErrorRpt w;
        w.Prepare("Error 53 - File not found in Startup of frmScanner", "start.htm");
        EXPECT_EQ(w.windowTitle(), "Error Reporter");
        EXPECT_EQ(w.findChild<QPlainTextEdit*>("txtError")->toPlainText(),
                  "Error 53 - File not found in Startup of frmScanner");
        EXPECT_EQ(w.findChild<QPlainTextEdit*>("txtLog")->toPlainText(), "No log file");
        // isVisibleTo checks visibility relative to the window without showing it. The log frame
        // starts hidden; cmdViewLog reveals it, hides itself and titles the frame with the log
        // path.
        EXPECT_FALSE(w.findChild<QGroupBox*>("Frame2")->isVisibleTo(&w));
        w.findChild<QPushButton*>("cmdViewLog")->click();
        EXPECT_TRUE(w.findChild<QGroupBox*>("Frame2")->isVisibleTo(&w));
        EXPECT_FALSE(w.findChild<QPushButton*>("cmdViewLog")->isVisibleTo(&w));
        EXPECT_EQ(w.findChild<QGroupBox*>("Frame2")->title().toStdString(), dir.file("log.txt"));
        EXPECT_NE(w.ReportFileText().find("\r\n\r\nNo log file"), std::string::npos);
    }
    // The first window is gone by now, and logging creates the file, so the next Prepare reads
    // real log content.
    SharedLog().LogEvent("first line");
    fSHAREDErrorRpt w;
    w.Prepare("boom", "");
    EXPECT_NE(w.findChild<QPlainTextEdit*>("txtLog")->toPlainText().indexOf("first line"), -1);
}

TEST(ErrorReport, MailLinkCarriesCommentsAndIsCutAt400) {
    App();
    TempFolder dir(true);
    SharedLog().OverrideLogFilename(dir.file("log.txt"));
    // The clock is fixed so that the bug address, expected to carry the clock's year before the @,
    // is known.
    platform::SetFixedNow(QDateTime(QDate(2025, 6, 1), QTime(12, 0)));
    fSHAREDErrorRpt w;
    w.Prepare("bad\r\nthing", "");
    std::string link = w.MailtoLink();
    EXPECT_EQ(link.rfind("mailto:" + fSHAREDErrorRpt::BugReportAddress() + "?subject=Bug%20Report%20(", 0), 0u);
    EXPECT_NE(fSHAREDErrorRpt::BugReportAddress().find("2025@"), std::string::npos);
    EXPECT_NE(link.find("(Please click Attach and add the file log.txt)%0D%0A%0D%0Abad"), std::string::npos);
    EXPECT_NE(link.find("bad%0D%0Athing%0D%0A%0D%0ANo log file"), std::string::npos);
    // The link ends with an empty quoted attachment parameter, and &attachment="" is exactly 14
    // characters.
    EXPECT_EQ(link.substr(link.size() - 14), "&attachment=\"\"");

    // Comments typed and emptied again still count.
    w.findChild<QPushButton*>("cmdShowComments")->click();
    auto* comments = w.findChild<QPlainTextEdit*>("txtUserMessage");
    comments->setPlainText("x");
    comments->clear();
    EXPECT_TRUE(w.Commented());
    EXPECT_NE(w.MailtoLink().find("User: %0D%0Abad"), std::string::npos);
    comments->setPlainText("50% & ?");
    EXPECT_NE(w.MailtoLink().find("User: 50%25 %26 %3F%0D%0Abad"), std::string::npos);

    // With a 1000-character error, the part between &body= and &attachment= must be exactly 400
    // characters as it stands in the link.
    w.Prepare(std::string(1000, 'e'), "");
    std::string longLink = w.MailtoLink();
    size_t body = longLink.find("&body=") + 6;
    size_t end = longLink.find("&attachment=");
    EXPECT_EQ(end - body, 400u);
    platform::SetFixedNow(std::nullopt);
}

TEST(ErrorReport, ReportFileGoesToAPrivateFolderAndStartsWithTheInstructions) {
    App();
    TempFolder dir(true);
    // XDG_RUNTIME_DIR is pointed at the temp folder so the report folder's path is predictable.
    // Its permission bits are masked with 0777 before being compared with 0700.
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.path()));
    SharedLog().OverrideLogFilename(dir.file("log.txt"));
    fSHAREDErrorRpt w;
    w.Prepare("oops", "");
    std::string path = w.WriteReportFile();
    ASSERT_EQ(path, dir.path() + "/corvex-reports/FullLog.txt");
    struct stat st;
    ASSERT_EQ(::stat((dir.path() + "/corvex-reports").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::string text = TempFolder::read(path);
    EXPECT_EQ(text.rfind(std::string(75, '-') + "\r\nIf the 'submit report' button doesn't work on your system, open an email\r\nto '", 0),
              0u);
    EXPECT_NE(text.find("Submitting a bug report helps improve the software.\r\n" + std::string(75, '-') +
                        "\r\n\r\nError Report: "),
              std::string::npos);
    EXPECT_NE(text.find("\r\n\r\noops\r\n\r\nNo log file"), std::string::npos);
    // The report file must not end with a line break.
    EXPECT_NE(text.substr(text.size() - 2), "\r\n");
}
