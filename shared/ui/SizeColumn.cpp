/*
 * Formats message sizes for the server lists and sizes their columns from the font's metrics and
 * the style's focus-frame margin.
 */
#include "shared/ui/SizeColumn.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <algorithm>
#include <QStyle>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>

namespace size_column {

std::string KilobyteText(float kilobytes) {
    // The negated comparison also catches NaN, which shows as "0kb" along with zero and negative
    // values.
    if (!(kilobytes > 0)) return "0kb";
    // Below 999.5 the rounded value stays within three digits, and the max makes 0.2 read "1kb".
    // From 999.5 on the text is megabytes, so 1536 gives "1.5MB".
    if (kilobytes < 999.5f) return std::to_string(std::max(1L, std::lround(kilobytes))) + "kb";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1fMB", double(kilobytes) / 1024.0);
    return buf;
}

int Width(const QAbstractItemView* list, std::initializer_list<const char*> samples) {
    const QFontMetrics metrics(list->font());
    int text = 0;
    for (const char* sample : samples) text = std::max(text, metrics.horizontalAdvance(QString::fromLatin1(sample)));
    const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    return text + margin + 12;
}

int Width(const QTreeWidget* list) {
    // The widest texts the column shows, and its caption.
    return Width(list, {"999kb", "999.9MB", "Size"});
}

void CaptionsWhole(QTreeWidget* list) {
    // sectionSizeHint makes room for the caption; the max leaves wider columns as they are.
    for (int c = 0; c < list->columnCount(); ++c)
        list->setColumnWidth(c, std::max(list->columnWidth(c), list->header()->sectionSizeHint(c)));
}

}  // namespace size_column
