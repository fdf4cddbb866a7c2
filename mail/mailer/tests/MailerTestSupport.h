#pragma once
// The mailer window over a small message store in the test's own program folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTreeView>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "mail/mailer/MessageListModel.h"
#include "mail/mailer/frmMailer.h"
#include "mail/model/modSubs.h"
#include "mail/model/tests/StoreTestSupport.h"
#include "testing/QtApp.h"

namespace mailer_testing {

using namespace store_testing;

struct Mail {
    std::string subject;
    bool read = true;
    std::string received = "2025-12-01 09:00:00";
    std::string sent = "Tue, 9 Dec 2025 10:00:00 +0000";
    std::string from = "Ann <ann@example.org>";
    std::string to = "bob@example.net";
    bool high = false;
    bool replied = false;
    std::string tags;
    std::string body = "Hello there.\r\n";
};

// Writes one message file into a folder below the store root; the name's case carries the read
// state as the store keeps it. Returns the file's full path.
inline std::string Put(const std::string& folder, const Mail& m) {
    std::string extra = "X-Receive-Date: " + m.received + "\r\n";
    if (m.read) extra += "X-Message-Read: 1\r\n";
    if (m.high) extra += "X-Message-HighPriority: 1\r\n";
    if (m.replied) extra += "X-Message-Replied: 1\r\n";
    if (!m.tags.empty()) extra += "X-Message-Tags: " + m.tags + "\r\n";
    std::string text = "From: " + m.from + "\r\nTo: " + m.to + "\r\nSubject: " + m.subject +
                       "\r\nDate: " + m.sent + "\r\nMessage-ID: <" + m.subject + "@example.org>\r\n" +
                       extra + "\r\n" + m.body;
    std::string name = m.subject + ".eml";
    for (char& c : name) c = m.read ? char(std::tolower((unsigned char)c)) : char(std::toupper((unsigned char)c));
    const std::string path = modSubs::MessageStorePath + "/" + folder + "/" + name;
    WriteFile(path, text);
    return path;
}

// Writes a message stored as it came, its text under the content fields given, into the Inbox, read,
// its Message-ID made from its subject.
inline void PutAsSent(const std::string& subject, const std::string& contentFields, const std::string& body) {
    WriteFile(modSubs::InboxPath + "/" + subject + ".eml",
              "From: Ann <ann@example.org>\r\nSubject: " + subject + "\r\nMessage-ID: <" + subject +
                  "@example.org>\r\nX-Receive-Date: 2025-12-01 09:00:00\r\nX-Message-Read: 1\r\n" + contentFields +
                  "\r\n" + body);
}
// Text in base64 as mail carries it.
inline std::string Base64(const std::string& bytes) {
    const std::string coded = QByteArray::fromStdString(bytes).toBase64().toStdString();
    std::string out;
    for (size_t i = 0; i < coded.size(); i += 76) out += coded.substr(i, 76) + "\r\n";
    return out;
}

inline void MakeFolders(std::initializer_list<const char*> folders) {
    for (const char* f : folders) QDir().mkpath(QString::fromStdString(modSubs::MessageStorePath + "/" + f));
}

// The names the preview lists the message's files under, without their sizes.
inline std::vector<std::string> ListedFiles(frmMailer& w) {
    std::vector<std::string> out;
    for (QAction* a : w.AttachmentsMenu()->actions())
        if (a->objectName() == "mnuAttach" && a->isVisible()) {
            const std::string text = a->text().toStdString();
            out.push_back(text.substr(0, text.rfind(" (")));
        }
    return out;
}

struct MailerFixture : ::testing::Test {
    Store store;
    TestLog log;
    std::unique_ptr<frmMailer> w;
    std::vector<std::string> menusShown;

    MailerFixture() {
        testing_support::App();
        platform::SetFixedNow(QDateTime(QDate(2025, 12, 9), QTime(12, 0)));
        frmMailer::SortToggle = false;
        frmMailer::SortColumn = 0;
    }
    ~MailerFixture() override {
        if (w) w->UnloadNowPlease();
        SharedLog().WriteActionsToLog();   // nothing of this test reaches the next one's log
    }

    frmMailer& Open() {
        w = std::make_unique<frmMailer>();
        w->PopupMenu = [this](QMenu* m) { menusShown.push_back(m->objectName().toStdString()); };
        w->ShowMailer();
        return *w;
    }
    MessageListModel& List() { return *w->ListModel(); }
    int Rows() { return List().Count(); }
    std::string Cell(int row, int col) { return List().CellText(row, col); }
    // Column texts of every row, top to bottom.
    std::vector<std::string> Column(int col) {
        std::vector<std::string> out;
        for (int r = 0; r < Rows(); ++r) out.push_back(Cell(r, col));
        return out;
    }
    // The list position of the row with that subject, or -1.
    int RowOf(const std::string& subject) {
        for (int r = 0; r < Rows(); ++r)
            if (Cell(r, MessageListModel::ColSubject) == subject) return r;
        return -1;
    }
    void Select(std::initializer_list<const char*> subjects) {
        auto* sel = w->MessageList()->selectionModel();
        sel->clearSelection();
        for (const char* s : subjects) {
            const int r = RowOf(s);
            ASSERT_GE(r, 0) << s;
            sel->select(List().index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    int NodeOf(const std::string& relative) {
        return w->GetNodeIndexFromFolder(modSubs::MessageStorePath + (relative.empty() ? "" : "/" + relative));
    }
    void Click(const std::string& relative) {
        const int n = NodeOf(relative);
        ASSERT_GT(n, 0) << relative;
        w->NodeClick(n);
    }
    std::string Caption(const std::string& relative) { return w->Node(NodeOf(relative)).caption; }
    static std::string UnreadTag(const std::string& relative) {
        return ReadFile(modSubs::MessageStorePath + "/" + relative + "/Unread.tag");
    }
};

}  // namespace mailer_testing
