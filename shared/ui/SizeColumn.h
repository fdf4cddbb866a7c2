#pragma once
// The size column of the lists of mail waiting on the servers: a size that fits a narrow column and
// never reads 0 for a message that has bytes, and a column wide enough for any such text; and no
// column of those lists narrower than its caption.
#include <initializer_list>
#include <string>

class QAbstractItemView;
class QTreeWidget;

namespace size_column {

// Whole kilobytes, at least 1 for a message with bytes ("1kb" to "999kb"); from 1000 kilobytes on,
// megabytes with one decimal ("5.0MB").
std::string KilobyteText(float kilobytes);

// The width in pixels that shows the widest of `samples` in the list's font, margins and a sort
// arrow included.
int Width(const QAbstractItemView* list, std::initializer_list<const char*> samples);
// The same for the server lists' texts and caption.
int Width(const QTreeWidget* list);

// Widens every column that is narrower than its caption (a share of a narrow list, a design width).
void CaptionsWhole(QTreeWidget* list);

}  // namespace size_column
