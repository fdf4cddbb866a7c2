#include "mail/editor/modLinks.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextEdit>

#include <algorithm>

#include "mail/editor/BodyBox.h"

namespace modLinks {

namespace {

// Characters above which a text fills more lines than any box shows.
constexpr qsizetype kTallText = 64 * 1024;

// Delimiters of a run, besides carriage return, line feed and the double quote.
const QString kWebStart = QStringLiteral(" ;!'(<[");
const QString kMailStart = QStringLiteral(" ,:;!'(<[");
const QString kEnd = QStringLiteral(" !'>)]");

bool InSet(QChar c, const QString& set) {
    return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('"') || c == QChar::ParagraphSeparator ||
           c == QChar::LineSeparator || set.contains(c);
}

QTextCharFormat PlainFormat(const QTextEdit* box) {
    QTextCharFormat plain;
    plain.setFontUnderline(false);
    plain.setForeground(box->palette().buttonText());
    return plain;
}

// Whether no character needs making plain: text put into a box that writes in the plain format.
bool AllPlain(const QTextDocument* document, const QTextCharFormat& plain) {
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.fontUnderline() || f.foreground() != plain.foreground()) return false;
        }
    return true;
}

// A change of format in a paragraph walks every line the paragraph was last laid out in, so that
// marking the links of one long line (a megabyte of addresses: thousands of lines, thousands of
// links) took the square of its length. The paragraph is laid out afresh after the change all the
// same; its old lines are dropped before the first change instead.
void ForgetLines(const QTextBlock& block) {
    if (QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0) layout->clearLayout();
}

}  // namespace

void WritePlain(QTextEdit* box) {
    if (!box) return;
    QTextCharFormat format = box->currentCharFormat();
    format.merge(PlainFormat(box));
    box->setCurrentCharFormat(format);
}

void MarkURL(QTextEdit* box, const QString& marker) {
    if (!box || marker.isEmpty()) return;
    const QString text = box->document()->toPlainText();
    if (!text.contains(marker, Qt::CaseInsensitive)) return;
    const bool mail = marker == QLatin1String("@");
    const QString& startSet = mail ? kMailStart : kWebStart;
    QTextCharFormat link;
    link.setFontUnderline(true);
    link.setForeground(QColor(0, 0, 255));
    const int n = int(text.size());
    // Occurrences with no delimiter between them share one run, which is looked at once: a text of
    // many "@"s and no full stop would otherwise be walked whole for every one of them.
    int prevAt = -1, prevStart = -1;
    // Runs start where the last one started or further on; one that starts inside the last run ends
    // where it ended (no end character lies between), and the first full stop from a run's start
    // serves the runs after it until they pass it. A line of addresses parted by commas and without
    // a full stop was otherwise walked to its end for each of its "@"s.
    int prevEnd = -1, stop = -2;
    for (int at = int(text.indexOf(marker)); at >= 0; at = int(text.indexOf(marker, at + 1))) {
        // The format of the occurrence's first character tells whether an earlier pass marked it.
        QTextCursor probe(box->document());
        probe.setPosition(at + 1);
        if (probe.charFormat().fontUnderline()) return;
        int s = at;
        while (s > 0 && !InSet(text[s - 1], startSet)) {
            if (s - 1 == prevAt) {
                s = prevStart;
                break;
            }
            --s;
        }
        prevAt = at;
        if (s == prevStart) continue;   // the previous occurrence's run, done already
        prevStart = s;
        int e = s;
        if (s < prevEnd) e = prevEnd;
        else
            while (e < n && !InSet(text[e], kEnd)) ++e;
        prevEnd = e;
        if (mail) {
            if (stop != -1 && stop < s) stop = int(text.indexOf(QLatin1Char('.'), s));
            if (stop < 0 || stop >= e) continue;
        } else if (e > s && text[e - 1] == QLatin1Char(',')) {
            --e;
        }
        ForgetLines(box->document()->findBlock(s));
        QTextCursor c(box->document());
        c.setPosition(s);
        c.setPosition(e, QTextCursor::KeepAnchor);
        c.mergeCharFormat(link);
    }
}

void UnderlineLinks(QTextEdit* box) {
    if (!box) return;
    const int caret = box->textCursor().position();
    // One edit for the whole marking: the pane lays its text out again once, not once per link,
    // which made a long message with many links take minutes.
    QTextDocument* document = box->document();
    QTextCursor c(document);
    c.beginEditBlock();
    // Text just put in plain (WritePlain) is left as it is: made plain again, all of it would be
    // laid out once more for nothing, a second for a line of a megabyte.
    if (const QTextCharFormat plain = PlainFormat(box); !AllPlain(document, plain)) {
        c.select(QTextCursor::Document);
        c.mergeCharFormat(plain);
    }
    for (const char* marker : {"http:", "ftp:", "https:", "www.", "@"}) MarkURL(box, QString::fromLatin1(marker));
    c.endEditBlock();
    // Placing the caret measures its line; where it stands already, that is spared.
    const int target = std::min(caret, document->characterCount() - 1);
    if (const QTextCursor now = box->textCursor(); now.hasSelection() || now.position() != target) {
        QTextCursor back(document);
        back.setPosition(target);
        box->setTextCursor(back);
    }
}

void SetTextMarked(QTextEdit* box, const QString& text) {
    if (!box) return;
    WritePlain(box);
    // Laid out after the edit, a text this long needs the scroll bar in any box: it is there from
    // the start, or the layout would run once without it and once more when it appears.
    const Qt::ScrollBarPolicy policy = box->verticalScrollBarPolicy();
    const bool barFirst = text.size() > kTallText && policy == Qt::ScrollBarAsNeeded;
    if (barFirst) box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QTextCursor edit(box->document());
    edit.beginEditBlock();
    body_box::SetText(box, text);
    UnderlineLinks(box);
    edit.endEditBlock();
    if (barFirst) box->setVerticalScrollBarPolicy(policy);
}

bool IsMarked(QTextDocument* document, int position) {
    if (!document || position < 0 || position >= document->characterCount() - 1) return false;
    if (document->characterAt(position) == QChar::ParagraphSeparator) return false;
    QTextCursor c(document);
    c.setPosition(position + 1);
    return c.charFormat().fontUnderline();
}

QString LinkAt(QTextDocument* document, int position) {
    if (!IsMarked(document, position)) return {};
    int start = position, end = position + 1;
    while (IsMarked(document, start - 1)) --start;
    while (IsMarked(document, end)) ++end;
    QTextCursor run(document);
    run.setPosition(start);
    run.setPosition(end, QTextCursor::KeepAnchor);
    return body_box::SelectedText(run);
}

}  // namespace modLinks
