#pragma once
// Marks the sort column of a report list's header with an arrow pointing the way the list is sorted
// (0 ascending, 1 descending) and clears it on every other header; each header keeps its alignment.
#include <optional>

class QTreeView;

namespace mSHAREDListViewSortIcon {
// Header alignment bits: 0 left, 1 right, 2 centre.
int HeaderAlignmentFormat(int alignment);
// Without a column: the list's own sort column and order; with one (0-based): that column.
void SetListViewSortIcon(QTreeView* lv, std::optional<int> column = std::nullopt);
// Sets (show) or clears the arrow of the header numbered column (1-based).
void SetHeaderSortArrow(int column, int order, bool show, QTreeView* lv, int alignmentBits);
}  // namespace mSHAREDListViewSortIcon
