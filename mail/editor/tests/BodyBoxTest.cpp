// Message text boxes and text with a run the layout cannot break (a data dump, a log or a spam as one
// endless line): the box shows it with places to end a line all along it, and whatever is taken out
// of the box, copied, edited and undone is the text itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextDocument>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "mail/editor/BodyBox.h"
#include "mail/editor/modLinks.h"
#include "testing/QtApp.h"
#include "testing/TextLayout.h"

using testing_support::LinesFitTheBox;
using testing_support::LongestUnbreakableRun;

namespace {

QString Repeat(const QString& piece, qsizetype length) {
    QString out;
    while (out.size() < length) out += piece;
    return out.left(length);
}

// Letters and digits with no blank, as a data dump or a Base64 line without line ends.
QString Dump(qsizetype length) { return Repeat(QStringLiteral("q0w9e8r7t6y5u4i3o2p1"), length); }

// The text as the box shows it, with a zero-width break at each break position.
QString Shown(const QString& text) {
    QString out;
    qsizetype done = 0;
    for (qsizetype at : body_box::BreakPositions(text)) {
        out += text.mid(done, at - done) + QChar(0x200B);
        done = at;
    }
    return out + text.mid(done);
}

struct Box {
    std::unique_ptr<BodyBox> box;
    Box() {
        testing_support::App();
        box = std::make_unique<BodyBox>();
        box->setAcceptRichText(false);
        box->resize(500, 300);
        box->show();
    }
    QTextCursor Select(int from, int to) {
        QTextCursor c(box->document());
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        return c;
    }
};

// The underlined runs of the box, as text taken out of it.
std::vector<std::string> Links(QTextEdit* box) {
    QTextDocument* doc = box->document();
    std::vector<bool> underlined(size_t(doc->characterCount()), false);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontUnderline())
                for (int i = 0; i < it.fragment().length(); ++i) underlined[size_t(it.fragment().position() + i)] = true;
    std::vector<std::string> runs;
    int start = -1;
    for (int i = 0; i <= int(underlined.size()); ++i) {
        const bool on = i < int(underlined.size()) && underlined[size_t(i)];
        if (on && start < 0) start = i;
        if (!on && start >= 0) {
            QTextCursor run(doc);
            run.setPosition(start);
            run.setPosition(i, QTextCursor::KeepAnchor);
            runs.push_back(body_box::SelectedText(run).toStdString());
            start = -1;
        }
    }
    return runs;
}

}  // namespace

TEST(LongUnbrokenRun, OrdinaryTextGoesIntoTheBoxUntouched) {
    QString words;
    while (words.size() < 1024 * 1024) words += QStringLiteral("ordinary words of a very long line ");
    QString cjk;   // Chinese runs on without blanks, but the layout may end a line between any two signs
    while (cjk.size() < 6000) cjk += QString::fromUtf8("中文电子邮件的内容没有空格");
    const QString url = "http://example.org/track?" + Dump(body_box::kLongRun - 40) + " next";
    for (const QString& text : {QStringLiteral("Hello,\r\nthere."), words, cjk, url, Dump(body_box::kLongRun)})
        EXPECT_TRUE(body_box::BreakPositions(text).empty()) << text.left(40).toStdString();
    Box b;
    body_box::SetText(b.box.get(), url);
    EXPECT_EQ(b.box->toPlainText(), url);
}

TEST(LongUnbrokenRun, EveryRunOffersTheLayoutPlacesToEndALine) {
    const qsizetype n = 20000;
    struct Case {
        const char* what;
        QString text;
    } cases[] = {
        {"letters and digits", Dump(n)},
        {"a log line without blanks", Repeat(QStringLiteral("2025-12-09T10:00:00Z;GET;/index.html;200;"), n)},
        {"commas only", QString(n, u',')},
        {"letters with marks", Repeat(QString::fromUtf8("e\xCC\x81"), n)},
        {"signs beyond 16 bits", Repeat(QString::fromUtf8("\xF0\x9D\x90\x80"), n)},
        {"words joined by fixed blanks", Repeat(QString::fromUtf8("word\xC2\xA0"), n)},
        {"one run amid lines", "first line\n" + Dump(n) + "\nlast line"},
    };
    for (const Case& c : cases) {
        const QString shown = Shown(c.text);
        EXPECT_LE(LongestUnbreakableRun(shown), body_box::kLongRun) << c.what;
        for (qsizetype at : body_box::BreakPositions(c.text)) {
            ASSERT_FALSE(c.text[at].isLowSurrogate()) << c.what << " at " << at;
            if (c.text[at - 1].isLetter()) {
                EXPECT_FALSE(c.text[at].isMark()) << c.what << " at " << at;
            }
        }
    }
}

TEST(LongUnbrokenRun, TheBoxShowsItWrappedAndGivesBackTheTextPutIn) {
    // A zero-width space of the text's own stands in a word and at the end of the run.
    const QString run = Dump(30000);
    const QString text = QString::fromUtf8("Dear\xE2\x80\x8Bsir,\r\n") + run + QChar(0x200B) + " and after.";
    Box b;
    body_box::SetText(b.box.get(), text);
    QString expected = text;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(body_box::Text(b.box.get()), expected);
    EXPECT_LE(LongestUnbreakableRun(b.box->toPlainText()), body_box::kLongRun);
    int lines = 0;
    EXPECT_TRUE(LinesFitTheBox(b.box.get(), &lines));
    EXPECT_GT(lines, 100);
    EXPECT_FALSE(b.box->document()->isUndoAvailable());

    // A selection across the run, copied by the box's own command and taken as text.
    const int from = body_box::BoxPosition(b.box->document(), 8);
    const int to = body_box::BoxPosition(b.box->document(), int(expected.size()) - 4);
    EXPECT_EQ(body_box::TextPosition(b.box->document(), to), int(expected.size()) - 4);
    b.box->setTextCursor(b.Select(from, to));
    const QString part = expected.mid(8, expected.size() - 12);
    EXPECT_EQ(body_box::SelectedText(b.box->textCursor()).replace(QChar::ParagraphSeparator, u'\n'), part);
    b.box->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), part);

    // Edited in the middle of the run, then undone: the text follows every step.
    const int middle = 10 + 15000;
    QTextCursor typing(b.box->document());
    typing.setPosition(body_box::BoxPosition(b.box->document(), middle));
    typing.insertText(QStringLiteral("TYPED"));
    EXPECT_EQ(body_box::Text(b.box.get()), expected.left(middle) + "TYPED" + expected.mid(middle));
    b.box->undo();
    EXPECT_EQ(body_box::Text(b.box.get()), expected);

    // Filled again while the caret stands in the run: the new text's own zero-width space stays.
    QTextCursor caret(b.box->document());
    caret.setPosition(body_box::BoxPosition(b.box->document(), middle));
    b.box->setTextCursor(caret);
    const QString next = QString::fromUtf8("one\xE2\x80\x8Btwo");
    body_box::SetText(b.box.get(), next);
    EXPECT_EQ(body_box::Text(b.box.get()), next);
}

TEST(LongUnbrokenRun, PastedRunIsShownWithPlacesToEndALineAndKeptExact) {
    Box b;
    body_box::SetText(b.box.get(), QStringLiteral("Before after"));
    QTextCursor c = b.Select(6, 7);   // the blank between the words
    b.box->setTextCursor(c);
    const QString run = Dump(25000);
    QApplication::clipboard()->setText(" " + run + " ");
    b.box->paste();
    EXPECT_EQ(body_box::Text(b.box.get()), "Before " + run + " after");
    EXPECT_LE(LongestUnbreakableRun(b.box->toPlainText()), body_box::kLongRun);
    // The paste is one step to undo, as any paste.
    b.box->undo();
    EXPECT_EQ(body_box::Text(b.box.get()), QStringLiteral("Before after"));
}

TEST(LongUnbrokenRun, LinksInAndAroundALongRunAreMarkedAsInTheText) {
    const QString inLink = Dump(6000);
    const QString plain = Dump(5000);
    Box b;
    // The markers stand at every offset against the places the box breaks the run at.
    for (int shift = 0; shift < body_box::kStep; ++shift) {
        const QString withHttp = Repeat(QStringLiteral("qwrtzx"), 3000 + shift) + "http://inside.example/" + Dump(3000);
        const QString withWww = Repeat(QStringLiteral("zxqwrt"), 3000 + shift) + "www.inside.example/" + Dump(3000);
        const QString text = "See http://example.org/a, then " + plain + " and www.example.com/" + inLink +
                             "\r\nmail ann@example.org. then " + withHttp + " (www.example.net/" + Dump(4000) +
                             "), end\r\n" + withWww + " end";
        body_box::SetText(b.box.get(), text);
        modLinks::UnderlineLinks(b.box.get());
        const std::vector<QString> expected{"http://example.org/a", "www.example.com/" + inLink, "ann@example.org.",
                                            withHttp, "www.example.net/" + Dump(4000), withWww};
        std::vector<std::string> links;
        for (const QString& l : expected) links.push_back(l.toStdString());
        EXPECT_EQ(Links(b.box.get()), links)
            << "shift " << shift;
    }
    // A link of letters and commas only: the comma at its end stays out of it, wherever the breaks
    // fall.
    for (int shift = 0; shift <= 8 * body_box::kStep; ++shift) {
        const QString link = "http://" + QStringLiteral("a,").repeated(body_box::kLongRun / 2 + shift);
        body_box::SetText(b.box.get(), "see (" + link + ") end");
        modLinks::UnderlineLinks(b.box.get());
        EXPECT_EQ(Links(b.box.get()), std::vector<std::string>{link.chopped(1).toStdString()}) << "shift " << shift;
    }
}

// A message shown after one with links: its text goes in plain and only its own links are marked,
// in the link colour, the rest in the plain colour, whether or not the marking had to make the text
// plain itself. A long text shows the scroll bar from the start, and the next short one goes without.
TEST(LongUnbrokenRun, TextPutInPlainIsMarkedAsTextMadePlain) {
    Box b;
    const QColor linkColour(0, 0, 255);
    const QBrush plainBrush = b.box->palette().buttonText();
    auto colours = [&](const std::string& what) {
        QTextDocument* doc = b.box->document();
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (f.fontUnderline())
                    EXPECT_EQ(f.foreground().color(), linkColour) << what;
                else
                    EXPECT_EQ(f.foreground(), plainBrush) << what << " at " << it.fragment().position();
            }
    };
    const QString first = "mail ann@example.org or see http://example.org/a " + Dump(70000);
    const QString second = "plain text then www.example.com/b and bob@example.net. end";
    for (bool writePlain : {true, false}) {
        const std::string road = writePlain ? "written plain" : "made plain";
        for (const QString& text : {first, second, first}) {
            // The caret beside a link of the message before: its format must not colour the next text.
            b.box->moveCursor(QTextCursor::Start);
            for (int i = 0; i < 6; ++i) b.box->moveCursor(QTextCursor::Right);
            if (writePlain) modLinks::WritePlain(b.box.get());
            body_box::SetText(b.box.get(), text);
            modLinks::UnderlineLinks(b.box.get());
            EXPECT_EQ(body_box::Text(b.box.get()), text) << road;
            const std::vector<std::string> links =
                text == first ? std::vector<std::string>{"http://example.org/a", "ann@example.org"}
                              : std::vector<std::string>{"www.example.com/b", "bob@example.net."};
            std::vector<std::string> found = Links(b.box.get());
            std::sort(found.begin(), found.end());
            std::vector<std::string> want = links;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(found, want) << road;
            colours(road);
            EXPECT_EQ(b.box->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded) << road;
            QApplication::processEvents();
            EXPECT_EQ(b.box->verticalScrollBar()->isVisible(), text.size() > 10000) << road;
        }
    }
}
