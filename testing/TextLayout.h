#pragma once
// What a text box's layout has to work with. Qt wraps a run with no place to end a line by searching
// the rest of the run again for every line it makes, so a box that shows a long text has to offer
// the layout such places all along it; and the text it shows must fit the box's width.
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextLine>

#include <algorithm>

namespace testing_support {

// The longest stretch of the text in which the layout finds no place to end a line: the line-break
// rules' own places and every blank.
inline qsizetype LongestUnbreakableRun(const QString& text) {
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype longest = 0, from = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        lines.setPosition(at);
        if (text[at] == u' ' || text[at] == u'\t' || lines.isAtBoundary()) from = at;
        longest = std::max(longest, at + 1 - from);
    }
    return longest;
}

// Whether every line of the box's laid-out text fits the width the text is laid out to, and how
// many lines there are.
inline bool LinesFitTheBox(QTextEdit* box, int* lineCount = nullptr) {
    QTextDocument* doc = box->document();
    doc->documentLayout()->documentSize();   // laid out in full, not only the part in view
    const qreal width = doc->textWidth() > 0 ? doc->textWidth() : box->viewport()->width();
    int count = 0;
    bool fit = true;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextLayout* layout = b.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            ++count;
            if (layout->lineAt(i).naturalTextWidth() > width + 1) fit = false;
        }
    }
    if (lineCount) *lineCount = count;
    return fit;
}

}  // namespace testing_support
