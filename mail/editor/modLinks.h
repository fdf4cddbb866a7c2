#pragma once
// Link marking of a text box: web addresses and mail addresses are underlined and blue, so that a
// click can tell a link from plain text by its underline alone.
#include <QString>
#include <utility>
#include <vector>

class QTextEdit;

namespace modLinks {

// The links of a text as (start, length) runs, in text order: runs that begin with "http:",
// "https:", "ftp:" or "www." (any case) up to the next blank or line break, and mail addresses, the
// characters on both sides of an "@" up to a blank, a line break or an address delimiter.
std::vector<std::pair<int, int>> FindLinks(const QString& text);

// Makes the whole text plain (not underlined, normal text colour), then marks its links. The caret
// and selection are put back where they were.
void UnderlineLinks(QTextEdit* box);

// The mail reader's marking: the whole text made plain, then the runs around the markers "http:",
// "ftp:", "https:", "www." and "@" marked in turn (MarkURL). The caret goes back where it was, with
// no selection.
void MarkLinks(QTextEdit* box);

// Marks the runs around each occurrence of one marker: the characters on both sides up to a run
// delimiter. A web run loses one trailing comma; an "@" run is marked only when it holds a full
// stop. An occurrence already underlined ends the marker's pass.
void MarkURL(QTextEdit* box, const QString& marker);

}  // namespace modLinks
