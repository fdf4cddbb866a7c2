// The scanner window's list of mail on a real POP3 server reads header text written in raw 8-bit
// bytes (a Subject, a sender's name) in the charset the message's own type names, as the mailer's
// list and preview read it, or a page's <meta> names on the body's first line, which the scan
// fetches with the header; raw ISO-2022-JP reads as ISO-2022-JP. A message whose charset only a
// body part names, or a <meta> further down, reads as Windows-1252, as before: the scan does not
// fetch it.
#include <QToolButton>
#include <QTreeWidget>
#include <map>
#include <sys/stat.h>

#include "mail/model/tests/RawHeaderMail.h"
#include "mail/shell/tests/ShellTestSupport.h"
#include "platform/CodePage.h"
#include "testing/Pop3Peer.h"

using shell_test::RunUntil;
using shell_test::ShellFolder;

namespace {
constexpr const char* kPop = "127.0.213.1";
}  // namespace

TEST(RawHeaderScan, TheServerListReadsRawHeaderTextInTheCharsetTheHeaderNames) {
    ShellFolder f;
    ::chmod(f.dir.path().c_str(), 0755);
    testing_support::Pop3Peer pop(f.dir.path() + "/pop", {kPop, "alice", "secret"});
    const std::vector<raw_header_mail::RawHeaderMail> mails = raw_header_mail::Mails();
    std::vector<std::string> serverMail;
    for (const raw_header_mail::RawHeaderMail& m : mails) serverMail.push_back(raw_header_mail::Text(m));
    pop.Seed(serverMail);
    ASSERT_TRUE(pop.Start()) << pop.StartError();
    f.Settings("Corvex.ini", {"SERVER0," + std::string(kPop), "UNAME0,alice", "PWD0,secret", "TITLE0,Home",
                              "REPLYADDRESS0,me@example.test", "MailTimeout,20"});
    frmMain& main = f.Start();
    ASSERT_TRUE(main.StartupComplete());

    main.LastRunEndText.clear();
    main.ToolbarButton("scan")->click();
    ASSERT_TRUE(RunUntil([&] { return !main.Checking && !main.LastRunEndText.empty(); }, 60000)) << pop.Log();
    std::map<std::string, QTreeWidgetItem*> rowOf;   // by Message-ID
    for (int i = 0; i < main.ListServerMail->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = main.ListServerMail->topLevelItem(i);
        rowOf[row->data(0, Qt::UserRole).toString().toStdString()] = row;
    }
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
