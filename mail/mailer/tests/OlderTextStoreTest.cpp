// A store that an older version wrote holds its text in Windows-1252: message files with raw 8-bit
// headers and a folder cache whose texts are those bytes. It must list, preview and filter exactly
// as it did, next to mail stored since in UTF-8.
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QTextEdit>
#include <algorithm>
#include <cstring>

#include "mail/mailer/tests/MailerTestSupport.h"
#include "mail/model/clsMessage.h"
#include "platform/CodePage.h"

using namespace mailer_testing;

namespace {

struct OlderTextStore : MailerFixture {
    std::string Shown(int row, int col) {
        return platform::ToSystemText(List().data(List().index(row, col)).toString());
    }
    std::vector<std::string> Subjects() {
        std::vector<std::string> out;
        for (int r = 0; r < Rows(); ++r) out.push_back(Shown(r, MessageListModel::ColSubject));
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Every UTF-8 sequence of the text's letters beyond ASCII written as the Windows-1252 byte an older
// version stored instead (percent-encoded, as the cache writes bytes).
std::string AsOlderCache(std::string cache) {
    const std::pair<const char*, const char*> letters[] = {
        {"%C3%BC", "%FC"}, {"%C3%9F", "%DF"}, {"%C3%B6", "%F6"}, {"%C3%A9", "%E9"}, {"%E2%82%AC", "%80"}};
    for (const auto& [now, before] : letters)
        for (size_t p = cache.find(now); p != std::string::npos; p = cache.find(now, p))
            cache.replace(p, std::strlen(now), before);
    return cache;
}

}  // namespace

TEST_F(OlderTextStore, Windows1252FilesAndCacheListUnchangedBesideUtf8Mail) {
    MakeFolders({"Inbox"});
    Put("Inbox", {.subject = "Gr\xFC\xDF" "e von J\xFCrgen", .from = "J\xFCrgen M\xFCller <jm@example.org>",
                  .tags = "Sch\xF6n", .body = "Caf\xE9 f\xFCr 5 \x80.\r\n"});
    Put("Inbox", {.subject = "Caf\xE9", .from = "Ren\xE9 <r@example.org>"});
    Put("Inbox", {.subject = "Привет 😀", .from = "Зоя <z@example.org>", .tags = "Работа"});

    // The first listing reads the files and writes the cache; the second lists from a cache as the
    // older version wrote it.
    Open();
    Click("Inbox");
    const std::vector<std::string> expected = {"Café", "Grüße von Jürgen", "Привет 😀"};
    EXPECT_EQ(Subjects(), expected);
    w->UnloadNowPlease();
    w.reset();
    const std::string cachePath = modSubs::InboxPath + "/cache.xml";
    const std::string cache = ReadFile(cachePath);
    ASSERT_NE(cache.find("%C3%BC"), std::string::npos) << cache;
    WriteFile(cachePath, AsOlderCache(cache));

    Open();
    Click("Inbox");
    EXPECT_EQ(Subjects(), expected);
    int juergen = -1;
    for (int r = 0; r < Rows(); ++r)
        if (Shown(r, MessageListModel::ColSubject) == "Grüße von Jürgen") juergen = r;
    ASSERT_GE(juergen, 0);
    EXPECT_EQ(Shown(juergen, MessageListModel::ColFrom), "Jürgen Müller");

    // Preview of the older file: headers and body read as Windows-1252.
    QTreeView* view = w->MessageList();
    const QPoint at = view->visualRect(List().index(juergen, MessageListModel::ColSubject)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &click);
    }
    ASSERT_TRUE(w->cPreviewMessage);
    EXPECT_EQ(platform::SystemText(w->cPreviewMessage->Subject()), "Grüße von Jürgen");
    EXPECT_NE(platform::ToSystemText(w->findChild<QTextEdit*>("txtMessage")->toPlainText()).find("Café für 5 €."),
              std::string::npos);

    // Tags typed today (UTF-8, any case) find tags stored in either form.
    auto* tags = w->findChild<QComboBox*>("cmbTags");
    ASSERT_TRUE(tags);
    tags->setEditText("SCHÖN");
    w->ApplyTagFilter();
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Grüße von Jürgen"});
    tags->setEditText("работа");
    w->ApplyTagFilter();
    EXPECT_EQ(Subjects(), std::vector<std::string>{"Привет 😀"});
}
