#pragma once
// Link marking of a text box: web addresses and mail addresses are underlined and blue, so that a
// click can tell a link from plain text by its underline alone.
#include <QString>

class QTextDocument;
class QTextEdit;

namespace modLinks {

// The one marking of the preview and the message window alike: the whole text made plain, then the
// runs around the markers "http:", "ftp:", "https:", "www." and "@" marked in turn (MarkURL). The
// caret goes back where it was, with no selection.
void UnderlineLinks(QTextEdit* box);
// Text put into the box from now on goes in with the plain format of the marking, so that marking
// it lays out again only the lines where it marks a link.
void WritePlain(QTextEdit* box);
// Fills the box with text as body_box::SetText does, in the plain format of the marking, and marks
// its links, in one edit: the text is laid out once, with its links.
void SetTextMarked(QTextEdit* box, const QString& text);

// Marks the runs around each occurrence of one marker: the characters on both sides up to a run
// delimiter. A web run loses one trailing comma; an "@" run is marked only when it holds a full
// stop. An occurrence already underlined ends the marker's pass.
void MarkURL(QTextEdit* box, const QString& marker);

// Whether the character at a position of the box's text belongs to a marked link. A line break
// never does, though the format read after it is that of the next line's first character.
bool IsMarked(QTextDocument* document, int position);
// The marked link that holds a position, as the text was put in (without the break opportunities
// added for display); empty where none is marked. A link ends with its line.
QString LinkAt(QTextDocument* document, int position);

}  // namespace modLinks
