#include "mail/editor/modLinks.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

namespace modLinks {

namespace {

bool IsSpace(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
           c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QChar::Nbsp;
}

// Characters that end a mail address on either side of its "@".
bool EndsAddress(QChar c) {
    static const QString delimiters = QStringLiteral("<>\"'(),;:[]{}|`");
    return IsSpace(c) || delimiters.contains(c);
}

bool StartsWithAt(const QString& text, int i, const QString& prefix) {
    return text.mid(i, prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

}  // namespace

std::vector<std::pair<int, int>> FindLinks(const QString& text) {
    std::vector<std::pair<int, int>> runs;
    const int n = int(text.size());
    static const QString prefixes[] = {QStringLiteral("http:"), QStringLiteral("https:"), QStringLiteral("ftp:"),
                                       QStringLiteral("www.")};
    // Web addresses first; a web address swallows any "@" inside it.
    int i = 0;
    while (i < n) {
        const bool wordStart = i == 0 || IsSpace(text[i - 1]) || EndsAddress(text[i - 1]);
        bool found = false;
        if (wordStart)
            for (const QString& p : prefixes)
                if (StartsWithAt(text, i, p)) {
                    int e = i;
                    while (e < n && !IsSpace(text[e]) && text[e] != QLatin1Char('<') && text[e] != QLatin1Char('>') &&
                           text[e] != QLatin1Char('"'))
                        ++e;
                    // A sentence's full stop or comma after an address is not part of it.
                    while (e > i + int(p.size()) && QStringLiteral(".,;:!?)").contains(text[e - 1])) --e;
                    runs.emplace_back(i, e - i);
                    i = e;
                    found = true;
                    break;
                }
        if (!found) ++i;
    }
    // The web runs lie in text order and the "@"s are visited in text order: one pass over both.
    const std::vector<std::pair<int, int>> web = runs;
    size_t nextWeb = 0;
    auto insideWeb = [&](int pos) {
        while (nextWeb < web.size() && web[nextWeb].first + web[nextWeb].second <= pos) ++nextWeb;
        return nextWeb < web.size() && pos >= web[nextWeb].first;
    };
    for (int at = int(text.indexOf(QLatin1Char('@'))); at >= 0; at = int(text.indexOf(QLatin1Char('@'), at + 1))) {
        if (insideWeb(at)) continue;
        int s = at;
        while (s > 0 && !EndsAddress(text[s - 1]) && text[s - 1] != QLatin1Char('@')) --s;
        int e = at + 1;
        while (e < n && !EndsAddress(text[e]) && text[e] != QLatin1Char('@')) ++e;
        while (e > at + 1 && text[e - 1] == QLatin1Char('.')) --e;
        if (s == at || e == at + 1) continue;   // nothing on one side: not an address
        if (!runs.empty() && runs.back().first == s) continue;
        runs.emplace_back(s, e - s);
    }
    std::sort(runs.begin(), runs.end());
    return runs;
}

namespace {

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

}  // namespace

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
        while (e < n && !InSet(text[e], kEnd)) ++e;
        if (mail) {
            if (!text.mid(s, e - s).contains(QLatin1Char('.'))) continue;
        } else if (e > s && text[e - 1] == QLatin1Char(',')) {
            --e;
        }
        QTextCursor c(box->document());
        c.setPosition(s);
        c.setPosition(e, QTextCursor::KeepAnchor);
        c.mergeCharFormat(link);
    }
}

void MarkLinks(QTextEdit* box) {
    if (!box) return;
    const int caret = box->textCursor().position();
    // One edit for the whole marking: the pane lays its text out again once, not once per link,
    // which made a long message with many links take minutes.
    QTextCursor c(box->document());
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.mergeCharFormat(PlainFormat(box));
    for (const char* marker : {"http:", "ftp:", "https:", "www.", "@"}) MarkURL(box, QString::fromLatin1(marker));
    c.endEditBlock();
    QTextCursor back(box->document());
    back.setPosition(std::min(caret, box->document()->characterCount() - 1));
    box->setTextCursor(back);
}

void UnderlineLinks(QTextEdit* box) {
    if (!box) return;
    const QTextCursor saved = box->textCursor();
    QTextCursor c(box->document());
    c.beginEditBlock();   // one layout for the whole marking
    c.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setFontUnderline(false);
    plain.setForeground(box->palette().text());
    c.mergeCharFormat(plain);
    QTextCharFormat link;
    link.setFontUnderline(true);
    link.setForeground(QColor(Qt::blue));
    for (const auto& [start, length] : FindLinks(box->document()->toPlainText())) {
        c.setPosition(start);
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        c.mergeCharFormat(link);
    }
    c.endEditBlock();
    box->setTextCursor(saved);
}

}  // namespace modLinks
