#include "mail/editor/BodyBox.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

namespace {
constexpr char16_t kBreak = 0x200B;   // zero width space: a break opportunity with no width
constexpr char16_t kJoiner = 0x200D;  // zero width joiner: glues what stands on either side
// The format property that tells an added break from one the text itself holds.
constexpr int kAddedBreak = QTextFormat::UserProperty + 0x200B;
}  // namespace

namespace body_box {

namespace {

// The most characters between two breaks added to one run: a run with no harmless place for one
// gets one after this many characters (one more where that would part a surrogate pair).
constexpr qsizetype kLongestGap = 8 * kStep;

// Characters after which the layout can always end a line, whatever the line-break rules add.
bool SureBreak(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

// Characters that start, end or cut a link, and the full stop and at sign its marking looks for.
bool LinkPunctuation(QChar c) {
    static const QString set = QStringLiteral(" ;!'(<[,:>)]\".@");
    return set.contains(c);
}

// Inside one of the web markers the link marking searches for (in any letter case).
bool InsideMarker(const QString& text, qsizetype p) {
    static const QString markers[] = {QStringLiteral("http:"), QStringLiteral("https:"), QStringLiteral("ftp:"),
                                      QStringLiteral("www.")};
    for (const QString& m : markers)
        for (qsizetype k = 1; k < m.size(); ++k) {
            const qsizetype start = p - k;
            if (start >= 0 && start + m.size() <= text.size() &&
                QStringView(text).mid(start, m.size()).compare(m, Qt::CaseInsensitive) == 0)
                return true;
        }
    return false;
}

// A break between text[p - 1] and text[p] that splits no character, parts no combining mark or
// joined pair, leaves line ends and controls alone, and changes no link: no web marker is cut and
// no comma that may end a link is kept from its end.
bool Harmless(const QString& text, qsizetype p) {
    const QChar before = text[p - 1], at = text[p];
    if (at.isLowSurrogate() || at.isMark() || at == kJoiner || before == kJoiner || before == u',') return false;
    auto control = [](QChar c) { return c.category() == QChar::Other_Control || SureBreak(c); };
    return !control(before) && !control(at) && !InsideMarker(text, p);
}

// Break positions inside one run [from, to) that the layout cannot break: between two letters or
// digits every kStep characters; where a run has none for a while, between other characters away
// from anything a link is made of; failing that, anywhere harmless; and in a run with no harmless
// place at all (commas, combining marks), anywhere but inside a character.
void BreakRun(const QString& text, qsizetype from, qsizetype to, std::vector<qsizetype>& out) {
    qsizetype last = from;
    for (qsizetype p = from + 1; p < to; ++p) {
        const qsizetype since = p - last;
        if (since < kStep || text[p].isLowSurrogate()) continue;
        bool take = since >= kLongestGap;
        if (!take && Harmless(text, p)) {
            const QChar before = text[p - 1], at = text[p];
            take = since >= 4 * kStep ||
                   (!LinkPunctuation(before) && !LinkPunctuation(at) &&
                    (since >= 2 * kStep || (before.isLetterOrNumber() && at.isLetterOrNumber())));
        }
        if (take) {
            out.push_back(p);
            last = p;
        }
    }
}

// Breaks added in the document's range [from, to): positions of the marked break characters.
std::vector<int> AddedBreaks(const QTextDocument* document, int from, int to) {
    std::vector<int> added;
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() < to;
         block = block.next())
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().hasProperty(kAddedBreak)) continue;
            const QString text = fragment.text();
            for (qsizetype i = 0; i < text.size(); ++i) {
                const int at = fragment.position() + int(i);
                if (text[i] == kBreak && at >= from && at < to) added.push_back(at);
            }
        }
    return added;
}

// The text of the document from `from` on, without the added breaks among its characters.
QString Without(const QString& text, int from, const std::vector<int>& added) {
    if (added.empty()) return text;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (int at : added) {
        out += QStringView(text).mid(copied, at - from - copied);
        copied = at - from + 1;
    }
    out += QStringView(text).mid(copied);
    return out;
}

// Line and paragraph ends (and the marks of frames) as the line feeds toPlainText makes of them.
// toPlainText also makes every no-break space a plain blank, which is not what was written: one
// stays one here.
QString LineFeeds(QString text) {
    for (QChar& c : text)
        switch (c.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xFDD0:   // the start and end of a frame
        case 0xFDD1:
            c = QLatin1Char('\n');
            break;
        default:
            break;
        }
    return text;
}

QTextCharFormat WithoutMark(QTextCharFormat format) {
    format.clearProperty(kAddedBreak);
    return format;
}

// Inserts text at the cursor in the given format, with a break character before each of the
// positions. The mark goes on the added breaks and on the text between two of one run, so that a
// long run stays one piece of one format (each piece a format change cuts off is shaped and drawn
// on its own); a piece holding a break character of the text itself keeps the plain format, so
// only added breaks ever stand in marked text.
void InsertWithBreaks(QTextCursor& cursor, const QString& text, const std::vector<qsizetype>& breaks,
                      const QTextCharFormat& format) {
    QTextCharFormat marked = format;
    marked.setProperty(kAddedBreak, true);
    qsizetype done = 0;
    for (size_t i = 0; i < breaks.size(); ++i) {
        const QStringView before = QStringView(text).mid(done, breaks[i] - done);
        const bool inRun = i > 0 && before.size() <= kLongestGap + 1 && !before.contains(QChar(kBreak));
        cursor.insertText(before.toString(), inRun ? marked : format);
        cursor.insertText(QString(QChar(kBreak)), marked);
        done = breaks[i];
    }
    cursor.insertText(text.mid(done), format);
}

}  // namespace

std::vector<qsizetype> BreakPositions(const QString& text) {
    std::vector<qsizetype> out;
    if (text.size() <= kLongRun) return out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !SureBreak(text[i])) continue;
        // A stretch without blanks or line ends: the line-break rules may still offer breaks in it
        // (between ideographs, after a hyphen), and only the runs between those need more.
        if (i - start > kLongRun) {
            QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text.constData() + start, i - start);
            qsizetype from = 0;
            for (qsizetype to = lines.toNextBoundary(); to > 0; to = lines.toNextBoundary()) {
                if (to - from > kLongRun) BreakRun(text, start + from, start + to, out);
                from = to;
            }
        }
        start = i + 1;
    }
    return out;
}

namespace {
// Characters above which a text fills more lines than any box shows (over 600 lines of 100).
constexpr qsizetype kTallText = 64 * 1024;
void Fill(QTextEdit* box, const QString& text) {
    const std::vector<qsizetype> breaks = BreakPositions(text);
    if (breaks.empty()) {
        box->setPlainText(text);
        return;
    }
    // Filled as setPlainText fills it (the box's format, no undo step), in one edit so that the
    // layout runs once.
    box->setPlainText(QString());
    QTextDocument* document = box->document();
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    InsertWithBreaks(cursor, text, breaks, box->currentCharFormat());
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
    document->setModified(false);
    box->moveCursor(QTextCursor::Start);
}

// Puts `text` into the box by `put`. A text this long needs the scroll bar in any box. Shown from the
// start, the layout runs once, at the width the box keeps, instead of once more when the bar appears
// and narrows the page.
template <class Put>
void WithScrollBarFor(QTextEdit* box, const QString& text, Put put) {
    const Qt::ScrollBarPolicy policy = box->verticalScrollBarPolicy();
    const bool barFirst = text.size() > kTallText && policy == Qt::ScrollBarAsNeeded;
    if (barFirst) box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    put();
    if (barFirst) box->setVerticalScrollBarPolicy(policy);
}
}  // namespace

void SetText(QTextEdit* box, const QString& text) {
    // The box types and fills with its current format: one taken from beside an added break would
    // mark all the text as added.
    if (const QTextCharFormat current = box->currentCharFormat(); current.hasProperty(kAddedBreak)) {
        QTextCursor caret = box->textCursor();
        caret.clearSelection();
        caret.setCharFormat(WithoutMark(current));
        box->setTextCursor(caret);
    }
    WithScrollBarFor(box, text, [&] { Fill(box, text); });
}

void InsertText(QTextCursor& cursor, const QString& text) {
    // The format insertText gives the text, taken with the selection still in place; the mark of
    // an added break beside the cursor is no part of it.
    const QTextCharFormat format = WithoutMark(cursor.charFormat());
    const std::vector<qsizetype> breaks = BreakPositions(text);
    if (breaks.empty()) {
        cursor.insertText(text, format);
        return;
    }
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    InsertWithBreaks(cursor, text, breaks, format);
    cursor.endEditBlock();
}

QString Text(const QTextDocument* document) {
    const QString text = LineFeeds(document->toRawText());
    if (!text.contains(QChar(kBreak))) return text;
    return Without(text, 0, AddedBreaks(document, 0, document->characterCount()));
}

QString SelectedText(const QTextCursor& cursor) {
    const QString text = cursor.selectedText();
    if (!text.contains(QChar(kBreak)) || !cursor.document()) return text;
    return Without(text, cursor.selectionStart(),
                   AddedBreaks(cursor.document(), cursor.selectionStart(), cursor.selectionEnd()));
}

QString CopiedText(const QTextCursor& cursor) { return LineFeeds(SelectedText(cursor)); }

int TextPosition(const QTextDocument* document, int boxPosition) {
    return boxPosition - int(AddedBreaks(document, 0, boxPosition).size());
}

int BoxPosition(const QTextDocument* document, int textPosition) {
    int box = textPosition;
    for (int at : AddedBreaks(document, 0, document->characterCount())) {
        if (at >= box) break;
        ++box;
    }
    return box;
}

}  // namespace body_box

QMimeData* BodyBox::createMimeDataFromSelection() const {
    const QTextCursor selection = textCursor();
    const QString text = body_box::CopiedText(selection);
    QMimeData* data = nullptr;
    // No break was added among the characters selected (line ends stay one character each).
    if (text.size() == selection.selectionEnd() - selection.selectionStart()) {
        data = QTextEdit::createMimeDataFromSelection();
        // The box's own copy makes its plain form when it is first asked for; it is asked now, so
        // that the plain text set after it, with its no-break spaces kept, is the one that stays.
        if (data) data->html();
    } else {
        // Plain text only: a rich form would carry the added breaks as characters of its own.
        data = new QMimeData;
    }
    if (data) data->setText(text);
    return data;
}

void BodyBox::InsertPasted(const QString& text) {
    body_box::WithScrollBarFor(this, text, [&] {
        QTextCursor cursor = textCursor();
        body_box::InsertText(cursor, text);
        setTextCursor(cursor);
        ensureCursorVisible();
    });
}
