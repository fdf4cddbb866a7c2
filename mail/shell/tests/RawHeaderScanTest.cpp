// The scanner window's list of mail on a real POP3 server reads header text written in raw 8-bit
// bytes (a Subject, a sender's name) in the charset the message's own type names, as the mailer's
// list and preview read it, or a page's <meta> names on the body's first line, which the scan
// fetches with the header; raw ISO-2022-JP reads as ISO-2022-JP. A message whose charset only a
// body part names, or a <meta> further down, reads as Windows-1252, as before: the scan does not
// fetch it. Its sender and subject show however long the header before them runs.
#include <QToolButton>
#include <QTreeWidget>
#include <map>
#include <sys/stat.h>

#include "mail/model/tests/LongHeaderMail.h"
#include "mail/model/tests/RawHeaderMail.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "platform/CodePage.h"
#include "testing/Pop3Peer.h"

using shell_test::RunUntil;
using shell_test::ShellFolder;

namespace {
constexpr const char* kPop = "127.0.213.1";
constexpr const char* kLongPop = "127.0.213.2";

// Scans the account on a real server that holds `mail`; the rows of its list by Message-ID.
std::map<std::string, QTreeWidgetItem*> ScanRows(ShellFolder& f, testing_support::Pop3Peer& pop,
                                                 const std::vector<std::string>& mail, const std::string& address) {
    pop.Seed(mail);
    std::map<std::string, QTreeWidgetItem*> rowOf;
    EXPECT_TRUE(pop.Start()) << pop.StartError();
    f.Settings("Corvex.ini", {"SERVER0," + address, "UNAME0,alice", "PWD0,secret", "TITLE0,Home",
                              "REPLYADDRESS0,me@example.test", "MailTimeout,20"});
    frmMain& main = f.Start();
    EXPECT_TRUE(main.StartupComplete());
    main.LastRunEndText.clear();
    main.ToolbarButton("scan")->click();
    EXPECT_TRUE(RunUntil([&] { return !main.Checking && !main.LastRunEndText.empty(); }, 60000)) << pop.Log();
    for (int i = 0; i < main.ListServerMail->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = main.ListServerMail->topLevelItem(i);
        rowOf[row->data(0, Qt::UserRole).toString().toStdString()] = row;
    }
    return rowOf;
}
}  // namespace

TEST(RawHeaderScan, TheServerListReadsRawHeaderTextInTheCharsetTheHeaderNames) {
    ShellFolder f;
    ::chmod(f.dir.path().c_str(), 0755);
    testing_support::Pop3Peer pop(f.dir.path() + "/pop", {kPop, "alice", "secret"});
    const std::vector<raw_header_mail::RawHeaderMail> mails = raw_header_mail::Mails();
    std::vector<std::string> serverMail;
    for (const raw_header_mail::RawHeaderMail& m : mails) serverMail.push_back(raw_header_mail::Text(m));
    const std::map<std::string, QTreeWidgetItem*> rowOf = ScanRows(f, pop, serverMail, kPop);
    ASSERT_FALSE(::testing::Test::HasFailure());
    for (const raw_header_mail::RawHeaderMail& m : mails) {
        SCOPED_TRACE(m.id);
        const auto row = rowOf.find("<" + m.id + "@example.org>");
        ASSERT_NE(row, rowOf.end());
        const std::string from = platform::ToSystemText(row->second->text(2));
        const std::string subject = platform::ToSystemText(row->second->text(3));
        if (m.headerNamesCharset) {
            EXPECT_EQ(from, m.from);
            EXPECT_EQ(subject, m.subject);
        } else {
            EXPECT_EQ(subject, platform::SystemText(m.subjectHeader));
        }
    }
}

// The list of mail on the server reads each header whole: the sender and subject after a header
// of 12 to 18 KB show, the 3 MB body behind one notwithstanding.
TEST(RawHeaderScan, TheServerListShowsTheSenderAndSubjectAfterALongHeader) {
    ShellFolder f;
    ::chmod(f.dir.path().c_str(), 0755);
    testing_support::Pop3Peer pop(f.dir.path() + "/pop", {kLongPop, "alice", "secret"});
    const std::vector<long_header_mail::LongHeader> mails = long_header_mail::LongHeaders();
    std::vector<std::string> serverMail;
    for (size_t i = 0; i < mails.size(); ++i)
        serverMail.push_back("Message-ID: <long" + std::to_string(i) + "@example.org>\r\n" + mails[i].text);
    const std::map<std::string, QTreeWidgetItem*> rowOf = ScanRows(f, pop, serverMail, kLongPop);
    ASSERT_FALSE(::testing::Test::HasFailure());
    for (size_t i = 0; i < mails.size(); ++i) {
        SCOPED_TRACE(mails[i].subject);
        const auto row = rowOf.find("<long" + std::to_string(i) + "@example.org>");
        ASSERT_NE(row, rowOf.end());
        EXPECT_EQ(platform::ToSystemText(row->second->text(2)), "Ann <ann@example.org>");
        EXPECT_EQ(platform::ToSystemText(row->second->text(3)), mails[i].subject);
    }
}
