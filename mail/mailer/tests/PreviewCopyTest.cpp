// What is copied from the preview is the text the message holds: a no-break space stays one, and
// lines end in line feeds, from the box's own copy (Ctrl+C) and from its menu alike.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTextEdit>

#include "mail/editor/BodyBox.h"
#include "mail/mailer/tests/MailerTestSupport.h"

using namespace mailer_testing;

namespace {

struct PreviewCopy : MailerFixture {};

}  // namespace

TEST_F(PreviewCopy, NoBreakSpacesAndLineEndsAreCopiedAsTheMessageHoldsThem) {
    const std::string nbsp = "\xC2\xA0";
    const std::string prices = "Price:" + nbsp + "10" + nbsp + "000 EUR\r\nfor Dr." + nbsp + "Who";
    std::string run;
    while (run.size() < 3000) run += "q0w9e8r7t6y5u4i3o2p1";
    // The second text holds a run the box gets break opportunities in, which its copy leaves out.
    for (const std::string& text : {prices, prices + "\r\n" + run}) {
        SCOPED_TRACE(text.size());
        MakeFolders({"Inbox"});
        WriteFile(modSubs::MessageStorePath + "/Inbox/prices.eml",
                  "From: Ann <ann@example.org>\r\nSubject: Prices\r\nX-Receive-Date: 2025-12-09 08:00:00\r\n"
                  "X-Message-Read: 1\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                  "Content-Transfer-Encoding: 8bit\r\n\r\n" + text + "\r\n");
        Open();
        auto* pane = w->findChild<QTextEdit*>("txtMessage");
        ASSERT_NE(pane, nullptr);
        QString lines = QString::fromStdString(text);
        const std::string expected = lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toStdString();
        EXPECT_EQ(body_box::Text(pane).toStdString(), expected);

        pane->selectAll();
        QApplication::clipboard()->clear();
        pane->copy();
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
        QApplication::clipboard()->clear();
        w->findChild<QAction*>("mnuCopy")->trigger();
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), expected);
        w->UnloadNowPlease();
        w.reset();
    }
}
