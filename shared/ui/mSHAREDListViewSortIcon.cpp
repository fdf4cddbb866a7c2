/*
 * Draws a sort arrow on one header of a tree view and clears it from the others. Columns count
 * from 1 in SetHeaderSortArrow and from 0 in SetListViewSortIcon. Each call rewrites a header's
 * alignment through the model's alignment role, keeping its horizontal part and adding vertical
 * centring.
 */
#include "shared/ui/mSHAREDListViewSortIcon.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTreeView>

namespace mSHAREDListViewSortIcon {
namespace {
// Reads a header's horizontal alignment as 0 left, 1 right or 2 centre; right wins when both bits
// are set, and a missing model counts as left.
int HeaderAlignment(QTreeView* lv, int section) {
    QVariant v = lv->model() ? lv->model()->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole) : QVariant();
    Qt::Alignment a = Qt::Alignment(v.toInt());
    if (a & Qt::AlignRight) return 1;
    if (a & Qt::AlignHCenter) return 2;
    return 0;
}
}  // namespace

// Passes 1 and 2 through and maps any other value to 0 (left).
int HeaderAlignmentFormat(int alignment) {
    if (alignment == 1) return 1;
    if (alignment == 2) return 2;
    return 0;
}

void SetHeaderSortArrow(int column, int order, bool show, QTreeView* lv, int alignmentBits) {
    if (!lv || !lv->model()) return;
    QHeaderView* header = lv->header();
    // Converts the 1-based column to a 0-based section; numbers outside the model's columns are
    // ignored.
    int section = column - 1;
    if (section < 0 || section >= lv->model()->columnCount()) return;
    Qt::Alignment a = alignmentBits == 1 ? Qt::AlignRight : alignmentBits == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    // Vertical centring is added each time, so the model's alignment always holds both parts.
    lv->model()->setHeaderData(section, Qt::Horizontal, int(a | Qt::AlignVCenter), Qt::TextAlignmentRole);
    // The header draws one arrow only, so showing one clears the others.
    if (show) {
        header->setSortIndicatorShown(true);
        header->setSortIndicator(section, order == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
    } else if (header->sortIndicatorSection() == section) {
        header->setSortIndicatorShown(false);
    }
}

void SetListViewSortIcon(QTreeView* lv, std::optional<int> column) {
    if (!lv || !lv->model()) return;
    QHeaderView* header = lv->header();
    // The header's current sort section and order, as 0 ascending or 1 descending, are reused by
    // both paths.
    int sortKey = header->sortIndicatorSection();
    int order = header->sortIndicatorOrder() == Qt::DescendingOrder ? 1 : 0;
    int count = lv->model()->columnCount();
    if (!column) {
        bool any = false;
        for (int i = 1; i <= count; ++i) {
            bool on = header->isSortIndicatorShown() && i == sortKey + 1;
            any = any || on;
            SetHeaderSortArrow(i, order, on, lv, HeaderAlignmentFormat(HeaderAlignment(lv, i - 1)));
        }
        // With no column showing an arrow, the indicator is hidden altogether.
        if (!any) header->setSortIndicatorShown(false);
        return;
    }
    // Every header is cleared first. A column outside the list then leaves no arrow, and column 2
    // puts it on header 3, which is section 2.
    for (int i = 1; i <= count; ++i)
        SetHeaderSortArrow(i, order, false, lv, HeaderAlignmentFormat(HeaderAlignment(lv, i - 1)));
    if (*column + 1 >= 1 && *column + 1 <= count)
        SetHeaderSortArrow(*column + 1, order, true, lv, HeaderAlignmentFormat(HeaderAlignment(lv, *column)));
}
}  // namespace mSHAREDListViewSortIcon
