// The sort arrow in list headers.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTreeWidget>

#include "shared/ui/mSHAREDListViewSortIcon.h"
#include "UiTestApp.h"

namespace {
// Only the horizontal alignment bits are kept, so vertical flags set on the header item do not
// change the comparison.
int Align(QTreeWidget& lv, int col) { return int(lv.headerItem()->textAlignment(col)) & Qt::AlignHorizontal_Mask; }
}  // namespace

TEST(SortArrow, OnlyTheChosenColumnShowsItAndAlignmentsStay) {
    QTreeWidget lv;
    lv.setHeaderLabels({"From", "Subject", "Date", "Size"});
    lv.headerItem()->setTextAlignment(1, Qt::AlignRight);
    lv.headerItem()->setTextAlignment(2, Qt::AlignHCenter);
    lv.headerItem()->setTextAlignment(3, Qt::AlignJustify);
    lv.header()->setSortIndicator(0, Qt::DescendingOrder);
    // The arrow moves to column 2 but keeps the header's earlier descending order.
    mSHAREDListViewSortIcon::SetListViewSortIcon(&lv, 2);
    EXPECT_TRUE(lv.header()->isSortIndicatorShown());
    EXPECT_EQ(lv.header()->sortIndicatorSection(), 2);
    EXPECT_EQ(lv.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(Align(lv, 0), int(Qt::AlignLeft));
    EXPECT_EQ(Align(lv, 1), int(Qt::AlignRight));
    EXPECT_EQ(Align(lv, 2), int(Qt::AlignHCenter));
    EXPECT_EQ(Align(lv, 3), int(Qt::AlignLeft));  // an alignment of no known kind becomes left
}

TEST(SortArrow, SortKeyBeyondTheLastColumnClearsEveryArrow) {
    QTreeWidget lv;
    lv.setHeaderLabels({"A", "B"});
    lv.header()->setSortIndicatorShown(true);
    lv.header()->setSortIndicator(5, Qt::AscendingOrder);
    // Called without a column, the header's current sort section, 5 here, lies beyond this
    // two-column list, so the arrow is hidden.
    mSHAREDListViewSortIcon::SetListViewSortIcon(&lv);
    EXPECT_FALSE(lv.header()->isSortIndicatorShown());
}

TEST(SortArrow, AlignmentFormatTable) {
    // Codes 0 to 2 map to themselves, and a code outside the table such as 7 falls back to 0.
    EXPECT_EQ(mSHAREDListViewSortIcon::HeaderAlignmentFormat(0), 0);
    EXPECT_EQ(mSHAREDListViewSortIcon::HeaderAlignmentFormat(1), 1);
    EXPECT_EQ(mSHAREDListViewSortIcon::HeaderAlignmentFormat(2), 2);
    EXPECT_EQ(mSHAREDListViewSortIcon::HeaderAlignmentFormat(7), 0);
}
