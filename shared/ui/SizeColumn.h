#pragma once
// The size column of the lists of mail waiting on the servers: a size that fits a narrow column and
// never reads 0 for a message that has bytes, and a column wide enough for any such text.
#include <string>

class QTreeWidget;

namespace size_column {

// Whole kilobytes, at least 1 for a message with bytes ("1kb" to "999kb"); from 1000 kilobytes on,
// megabytes with one decimal ("5.0MB").
std::string KilobyteText(float kilobytes);

// The width in pixels that shows the widest such text in the list's font, margins included.
int Width(const QTreeWidget* list);

}  // namespace size_column
